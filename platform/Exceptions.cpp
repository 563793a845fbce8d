/*
 * Words the file failures, whose constructors differ only in the verb they hand to
 * FileFailureText, and sorts any caught failure into the Exception family.
 */
#include "platform/Exceptions.h"

#include <new>

std::string FileFailureText(const char* action, const std::string& path,
                            const std::string& reason) {
    return std::string("Cannot ") + action + " file \"" + DisplayPath(path) + "\". " + reason;
}

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : EStreamError(FileFailureText("open", path, reason)) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : EStreamError(FileFailureText("create", path, reason)) {}

EReadError::EReadError(const std::string& path, const std::string& reason)
    : EStreamError(FileFailureText("read", path, reason)) {}

EWriteError::EWriteError(const std::string& path, const std::string& reason)
    : EStreamError(FileFailureText("write", path, reason)) {}

// `failure` must not be null. The clause for std::exception comes last because it would also catch
// the two kinds before it.
void RethrowAsException(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception&) {
        // A bare throw keeps the object's own class, so an EAbort stays an EAbort.
        throw;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();  // its short text needs no memory of its own
    } catch (const std::exception& e) {
        std::string text;
        // Copying the text can itself run out of memory, and a std::bad_alloc would then leave
        // from here.
        try {
            text = e.what();
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        throw Exception(std::move(text));
    }
}
