#include "Exceptions.h"

#include <new>

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : EStreamError("Cannot open file \"" + DisplayPath(path) + "\". " + reason) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : EStreamError("Cannot create file \"" + DisplayPath(path) + "\". " + reason) {}

void RethrowAsException(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();  // its short text needs no memory of its own
    } catch (const std::exception& e) {
        std::string text;
        try {
            text = e.what();
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
        throw Exception(std::move(text));
    }
}
