#include "HashFile.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "FileStream.h"
#include "IdHashMessageDigest.h"

#include <memory>

std::string HashFile(const std::string& path, TDigestObserver* observer) {
    // Declared in this order so that every way out releases the stream first, then the hash.
    auto hash = std::make_unique<TIdHashMessageDigest5>();
    hash->SetObserver(observer);
    std::unique_ptr<TFileStream> stream;
    try {
        // Memory that runs out while opening is an open failure like any other.
        stream = MapStandardFailures(
            [&] { return std::make_unique<TFileStream>(path, TFileMode::OpenReadDenyWrite); });
    } catch (const Exception&) {
        // The system's own reason is not shown: a folder is by far the usual cause.
        Dialogs().ShowMessage("Error #103 - Make sure you are not choosing a folder.");
        throw EAbort();
    }

    TDigest128 digest;
    try {
        digest = hash->DigestStream(*stream);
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
