// This user's private folder for the login session: where the single-instance markers and the
// published window titles live, out of reach of every other user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Returns the path of this user's private folder, made on first use: "sumstone" below
// $XDG_RUNTIME_DIR where that names a folder private to this user, otherwise
// "/tmp/sumstone-<user id>". Returns "" when the folder is there but not private (another user
// made it, or it was opened up) or cannot be made. Never throws.
std::string PrivateFolder();

// What keeps PrivateFolder from giving a folder, for the user: the folder it would use, what is
// wrong with it (another user's, open to others, no folder, or why it cannot be made), what goes
// without it and what to do; "" when PrivateFolder gives one. Never throws but for memory.
std::string PrivateFolderProblem();

// Makes sure that `folder` is private to this user: creates it with mode 0700 when it is
// missing; an existing one must be a real folder (not a link), owned by this user, with no
// access for group or others. Returns false when it is not, or cannot be made. Never throws.
bool EnsurePrivateFolder(const std::string& folder);

// A file that this user's programs leave in the private folder for each other, read only where
// it is what they leave: a regular file of this user's, reached without following a link and
// opened without waiting (a pipe would wait for a writer).
class TPrivateFile {
  public:
    // Opens `path` for reading. Never throws but for memory: Valid() tells whether it is there
    // and is such a file.
    explicit TPrivateFile(const std::string& path);
    ~TPrivateFile();
    TPrivateFile(const TPrivateFile&) = delete;
    TPrivateFile& operator=(const TPrivateFile&) = delete;

    bool Valid() const;
    // The size in bytes that the file had when it was opened; 0 when it is not valid. Never
    // fails.
    std::uint64_t Size() const;
    // The next bytes, up to `count`: fewer only at the end of the file. Nothing when the file is
    // not valid or a read fails. Never throws but for memory.
    std::optional<std::string> Read(std::size_t count);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
