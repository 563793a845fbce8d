// The hash log's files read again into a SHA-256 checksum list in the form sha256sum writes, for
// a publisher to put beside the files: only files that still have the MD5 digest they were
// logged with are listed.
#pragma once

#include "expect/Md5List.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TSha256List {
  public:
    // The list of the files that `log` (the hash log's text, the system's bytes, any line ends)
    // has entries for (LoggedFiles), to be saved under `chosen` (bytes) with ".sha256" appended
    // unless it ends with it, naming the files below the folder it goes into relative to it.
    // Never fails but for memory.
    TSha256List(std::string_view chosen, std::string_view log);

    // Returns the file the list goes to. Never fails.
    const std::string& Path() const { return FPath; }
    // Returns the paths of the files to read again, in the log's order, each as often as the
    // log has it. Never fails but for memory.
    std::vector<std::string> Paths() const;

    // Takes file `index` of Paths as read again: `md5` and `sha256` are its digests in
    // hexadecimal digits of either case. It is listed when `md5` is the digest it was logged
    // with, else left out as changed. Never fails but for memory.
    void Add(size_t index, std::string_view md5, std::string_view sha256);
    // Leaves file `index` out: it could not be opened (missing), or not read to its end.
    // Never fails but for memory.
    void Missing(size_t index);
    void Unreadable(size_t index);

    // Returns the list's lines in the log's order, as sha256sum writes them (ChecksumLine).
    // Never fails but for memory.
    std::string Bytes() const;
    // Returns "" when every file is listed; else the files left out summed up, each by its name
    // in the list, up to three per group: "1 of 3 files is listed in sums.sha256; 1 changed
    // since it was logged: a.iso; 1 is missing: b.iso". Never fails but for memory.
    std::string LeftOut() const;

  private:
    enum class TState { Waiting, Listed, Changed, Missing, Unreadable };
    struct TFile {
        TLoggedFile Logged;
        TState State = TState::Waiting;
        std::string Line;  // once listed
    };

    std::string FPath;
    std::string FFolder;  // the folder that names are relative to
    std::vector<TFile> FFiles;
};
