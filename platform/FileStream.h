// The file stream: a file opened for reading with deny-write sharing.
#pragma once

#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A file opened for reading only, with deny-write sharing.
class TFileStream : public TStream {
  public:
    // Opens `path` (bytes, handed to the system unchanged). Throws EFOpenError when the file
    // cannot be opened for reading (missing, a folder, access denied, held open for writing by
    // another process); std::bad_alloc when memory for reading runs out.
    explicit TFileStream(const std::string& path);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Size in bytes, 64-bit, as the file had at the open. Never fails.
    int64_t Size() const override;
    // Position() and Read() come from TStream: the position is 64-bit and costs no system
    // call; Read returns the bytes delivered, fewer only at the end of the file (where it
    // ended at the open, for a file that had bytes then), 0 when the system read fails, and
    // reads ahead through a fixed buffer, so memory stays constant.

    // Throws EReadError when the file changed (size or modification time moved) since it was
    // opened, or when a read failed; call after the last read to trust its bytes.
    void CheckUnchanged() const;

  protected:
    int64_t ReadMore(void* buffer, int64_t count) override;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The whole file as bytes, read with deny-write sharing. Throws EFOpenError when the file cannot
// be opened and EReadError when a read fails or the file changed while it was read.
std::string ReadWholeFile(const std::string& path);

// The first `limit` bytes of the file (all of it when it is shorter), read with deny-write
// sharing: what a reader that looks only at the start of a file needs, whatever its size. Throws
// EFOpenError when the file cannot be opened and EReadError when a read fails.
std::string ReadFileStart(const std::string& path, size_t limit);
