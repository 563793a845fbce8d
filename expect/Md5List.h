// The hash log saved as a checksum list in the form md5sum writes, for `md5sum -c` to verify.
#pragma once

#include <string>
#include <string_view>

// Returns the checksum list of the entries in `log`, the hash log's text (any line ends): each
// "Checked the file: <path>" line followed by its "MD5 hash: <32 hexadecimal digits>" line gives
// one line as md5sum writes it, LF-ended: the digest in lower case, two blanks and the path,
// relative to `folder` (the folder the list is saved into, bytes, without a trailing "/") when
// the file lies below it. A name holding "\" or a line break is escaped as md5sum escapes it.
// A path that the log shows across lines (its name holds a line break) is read back with a line
// feed there. Everything else in the log (what the user typed, an entry without its digest) is
// left out. Never fails but for memory.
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
