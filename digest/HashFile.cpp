#include "digest/HashFile.h"

#include "digest/IdHashMessageDigest.h"
#include "digest/ReadAheadStream.h"
#include "platform/FileStream.h"

#include <memory>

namespace {

// From this size on a file is read ahead on a thread of its own: below it, starting the thread
// costs more than the overlap of reading and digesting saves.
constexpr int64_t ReadAheadFrom = 2 * 1024 * 1024;

std::string HashOpened(TIdHashMessageDigest5& hash, std::unique_ptr<TFileStream> stream,
                       const TDigestWatch& watch) {
    hash.SetWatch(&watch);
    TDigest128 digest;
    try {
        if (stream->Size() >= ReadAheadFrom) {
            TReadAheadStream ahead(*stream, watch.Stop);
            digest = hash.DigestStream(ahead);
        } else {
            digest = hash.DigestStream(*stream);
        }
    } catch (const EReadError&) {
        // The file's own account (a failed read, a change) says more than a short count.
        stream->CheckUnchanged();
        throw;
    }
    // Without a lease nothing held writers off; bytes that changed under us are no digest.
    stream->CheckUnchanged();
    stream.reset();
    return TIdHashMessageDigest5::DigestToHex(digest);
}

}  // namespace

std::unique_ptr<TFileStream> OpenToDigest(const std::string& path) {
    try {
        // Memory that runs out while opening is an open failure like any other.
        return MapStandardFailures([&] { return std::make_unique<TFileStream>(path); });
    } catch (const Exception& failure) {
        throw EDigestOpenError(failure.Message());
    }
}

std::string HashFile(const std::string& path, const TDigestWatch& watch) {
    // Made before the stream and gone after it: every way out releases the stream first, then
    // the hash.
    const auto hash = std::make_unique<TIdHashMessageDigest5>();
    return HashOpened(*hash, OpenToDigest(path), watch);
}

std::string HashOpened(std::unique_ptr<TFileStream> stream, const TDigestWatch& watch) {
    TIdHashMessageDigest5 hash;
    return HashOpened(hash, std::move(stream), watch);
}
