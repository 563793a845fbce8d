// Replacing a file whole: bytes go to a temporary file beside the target, which is flushed and
// renamed over the target, so a failure leaves the old file as it was and nothing half-written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TAtomicFile {
public:
    // Creates the temporary file in the target's folder. Throws EFCreateError (naming `target`,
    // with the system's reason) when it cannot be created, e.g. the folder is missing.
    explicit TAtomicFile(const std::string& target);
    // Discards the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Appends bytes. Throws EWriteError on failure.
    void Write(std::string_view bytes);
    // Flushes, gives the file the target's permission bits (or the defaults for a new file) and
    // renames it over the target. Throws EWriteError or EFCreateError on failure; the target is
    // then unchanged and the temporary file removed.
    void Commit();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Replaces `target` by `bytes` through a TAtomicFile. Throws as TAtomicFile does.
void SaveFileAtomically(const std::string& target, std::string_view bytes);
