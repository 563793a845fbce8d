// The file stream: a file opened for reading with deny-write sharing, or created for writing.
#pragma once

#include "Stream.h"

#include <cstdint>
#include <memory>
#include <string>

// Open modes, as the stream's callers name them.
enum class TFileMode {
    OpenReadDenyWrite,  // read only; while open, no other process may write the file
    Create,             // create, or empty an existing file, for writing
};

class TFileStream : public TStream {
  public:
    // Opens `path` (bytes, handed to the system unchanged). Throws EFOpenError when the file
    // cannot be opened for reading (missing, a folder, access denied, held open for writing by
    // another process) and EFCreateError when it cannot be created; std::bad_alloc when memory
    // for reading runs out.
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Size in bytes, 64-bit. Throws EReadError when the system cannot tell.
    int64_t Size() const override;
    // Position() and Read() come from TStream: the position is 64-bit and costs no system
    // call; Read returns the bytes delivered, fewer only at the end of the file, 0 when the
    // system read fails, and reads ahead through a fixed buffer, so memory stays constant.

    // Moves the position to `offset` from the start. Throws EReadError on failure.
    void Seek(int64_t offset);
    // Writes all `count` bytes. Throws EWriteError on failure.
    void Write(const void* buffer, int64_t count);
    // Throws EReadError when the file changed (size or modification time moved) since it was
    // opened for reading, or when a read failed; call after the last read to trust its bytes.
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
