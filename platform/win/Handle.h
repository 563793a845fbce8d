// The Windows half's one owner of a kernel handle, closed when it goes.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

// A kernel handle (file, mutex) that is closed when the owner goes. Both of the values that the
// system returns for "no handle" count as invalid.
class THandle {
  public:
    THandle() = default;
    explicit THandle(HANDLE handle) : FHandle(handle) {}
    ~THandle() { Reset(); }
    THandle(THandle&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
    THandle& operator=(THandle&& other) noexcept {
        if (this != &other) {
            Reset();
            FHandle = std::exchange(other.FHandle, nullptr);
        }
        return *this;
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;

    bool Valid() const { return FHandle != nullptr && FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }
    // Closes the handle now. Returns the system's error code of a failed close, 0 otherwise.
    DWORD Close() {
        DWORD error = 0;
        if (Valid() && !::CloseHandle(FHandle)) error = ::GetLastError();
        FHandle = nullptr;
        return error;
    }
    void Reset() { (void)Close(); }

  private:
    HANDLE FHandle = nullptr;
};

// The folder part of `path` ("." when it names none), for either of the system's separators.
inline std::string FolderOfPath(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}
