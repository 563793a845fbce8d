// The file digest: a path in, the file's MD5 digest as 32 upper-case hexadecimal digits out.
#pragma once

#include "digest/DigestWatch.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

#include <memory>
#include <string>

// The file could not be opened for its digest: it is missing or a folder, a writer holds it,
// or memory ran out while opening it. Carries the system's account; the window shows a text
// of its own for it.
class EDigestOpenError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};

// Opens the file at `path` (bytes, handed to the system unchanged) for its digest, held against
// writers until the stream is gone. Throws EDigestOpenError when it cannot be opened.
std::unique_ptr<TFileStream> OpenToDigest(const std::string& path);

// Returns the MD5 digest of the file at `path` (bytes, handed to the system unchanged), holding
// the file against writers while it reads it. Throws EDigestOpenError when the file cannot be
// opened; EReadError when a read fails or the file changes while it is read; EAbort when
// `watch` asks to stop; what the watch's tap throws. Other failures reach the caller after
// clean-up; the file is let go on every way out.
std::string HashFile(const std::string& path, const TDigestWatch& watch = {});

// Returns the MD5 digest of the file that OpenToDigest opened as `stream`, which stands at its
// first byte, and lets go of it, as HashFile does after its open; fails as HashFile does then.
std::string HashOpened(std::unique_ptr<TFileStream> stream, const TDigestWatch& watch = {});
