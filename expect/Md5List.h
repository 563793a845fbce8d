// The hash log saved as a checksum list in the form md5sum writes, for `md5sum -c` to verify,
// and the log's entries and list lines that the other lists saved from the log share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One entry of the hash log: the file's path as logged (bytes) and its MD5 digest in lower case.
struct TLoggedFile {
    std::string Path;
    std::string Md5;
};

// Returns the entries of `log`, the hash log's text (any line ends), in order: each "Checked the
// file: <path>" line followed by its "MD5 hash: <32 hexadecimal digits>" line. A path that the
// log shows across lines (its name holds a line break) is read back with a line feed there.
// Everything else in the log (what the user typed, an entry without its digest) is left out.
// Never fails but for memory.
std::vector<TLoggedFile> LoggedFiles(std::string_view log);

// Returns the name that a list saved into `folder` (bytes, without a trailing separator but for
// a root) gives the file at `path`: relative to the folder when the file lies below it (SamePath,
// whichever separators each uses), else the path; in the system's form (NativePath). Never fails
// but for memory.
std::string ChecksumName(std::string_view path, std::string_view folder);
// Returns the line of a list saved into `folder` for the file at `path` with `digest` (lower-case
// hexadecimal digits), as md5sum and sha256sum write it, LF-ended: the digest, two blanks and the
// name (ChecksumName), with their escapes and a leading "\" for a name that the tools escape
// (EscapesChecksumName). Never fails but for memory.
std::string ChecksumLine(std::string_view digest, std::string_view path, std::string_view folder);
// Returns the folder that a list saved as `target` (bytes) lies in: "." for a bare name. Never
// fails but for memory.
std::string ListFolder(std::string_view target);

// Returns the checksum list of the entries in `log` (LoggedFiles), one line each (ChecksumLine)
// for a list saved into `folder`. Never fails but for memory.
std::string Md5ListOfLog(std::string_view log, std::string_view folder);

// Returns `chosen` with ".md5" appended unless it already ends with it. Never fails but for
// memory.
std::string Md5ListName(std::string_view chosen);

// A checksum list to save: the file it goes to and what it holds.
struct TMd5ListFile {
    std::string Path;
    std::string Bytes;
};

// The checksum list of `log` (Md5ListOfLog) saved under `chosen`, the name the user chose
// (bytes): to that name with ".md5" appended (Md5ListName), naming the files below the folder it
// goes into relative to it. Never fails but for memory.
TMd5ListFile Md5ListFile(std::string_view chosen, std::string_view log);
