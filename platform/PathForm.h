// The form of the system's paths: which bytes part the names of a path, where its root ends, and
// how the system itself writes a path, so that paths are split, joined and shown alike whatever
// separator a path or a list line uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// True when `c` parts the names of a path: "/" on Linux, where "\" is a byte of a name like any
// other; "\" and "/" alike on Windows. Never fails.
bool IsPathSeparator(char c);

// The separator that the system writes between names: "/" on Linux, "\" on Windows.
char PathSeparator();

// `path` as the system writes it and its shell hands it over: on Windows with every "/" a "\";
// on Linux as it stands. Never fails but for memory.
std::string NativePath(std::string path);

// How many bytes at the start of `path` make its root, the part that no folder lies above: on
// Linux the "/" of an absolute path; on Windows a drive ("C:\", or "C:" for the drive's current
// folder), a share's server and name with the separator after them ("\\server\share\") or a
// separator for the top of the current drive ("\"). 0 for a relative path. Never fails.
size_t PathRootLength(std::string_view path);

// True when `a` and `b` name the same path as written: byte for byte on Linux; on Windows any
// separator matches any other and letters match in either case, as the system's names do. Never
// fails.
bool SamePath(std::string_view a, std::string_view b);

// The folder of the file at `path`: what comes before its last separator, its root for a file at
// the top ("/", "C:\"), "" for a bare name. Never fails.
std::string_view PathFolder(std::string_view path);

// The last name of `path`: what comes after its last separator and its root. Never fails.
std::string_view PathName(std::string_view path);

// `name` below `folder` ("" for the current folder), with the system's separator between them
// where the folder does not end in one. Never fails but for memory.
std::string PathBelow(std::string_view folder, std::string_view name);
