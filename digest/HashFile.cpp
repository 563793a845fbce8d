#include "HashFile.h"

#include "FileStream.h"
#include "IdHashMessageDigest.h"
#include "ReadAheadStream.h"

#include <memory>

namespace {

// From this size on a file is read ahead on a thread of its own: below it, starting the thread
// costs more than the overlap of reading and digesting saves.
constexpr int64_t ReadAheadFrom = 2 * 1024 * 1024;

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
    // Declared in this order so that every way out releases the stream first, then the hash.
    auto hash = std::make_unique<TIdHashMessageDigest5>();
    hash->SetWatch(&watch);
    std::unique_ptr<TFileStream> stream = OpenToDigest(path);

    TDigest128 digest;
    try {
        if (stream->Size() >= ReadAheadFrom) {
            TReadAheadStream ahead(*stream, watch.Stop);
            digest = hash->DigestStream(ahead);
        } else {
            digest = hash->DigestStream(*stream);
        }
    } catch (const EReadError&) {
        // The file's own account (a failed read, a change) says more than a short count.
        stream->CheckUnchanged();
        throw;
    }
    // Without a lease nothing held writers off; bytes that changed under us are no digest.
    stream->CheckUnchanged();
    std::string text = TIdHashMessageDigest5::DigestToHex(digest);
    stream.reset();
    hash.reset();
    return text;
}
