// Who sends a window of ours a message: the user and login session that its process runs as, so
// that files are taken only from a program of the same user in the same session.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The user (the bytes of its security identifier) and the login session that a process runs as.
struct TProcessIdentity {
    std::string User;
    DWORD Session = 0;
    bool operator==(const TProcessIdentity&) const = default;
};

// The identity of the process `processId`, or nothing where the system does not tell it (the
// process is gone, or its token may not be read). Never throws but std::bad_alloc.
std::optional<TProcessIdentity> IdentityOfProcess(DWORD processId);

// The identity of the process that owns `window`, or nothing where there is no such window or
// the system does not tell. Never throws but std::bad_alloc.
std::optional<TProcessIdentity> IdentityOfWindow(HWND window);

// True when a request whose sender runs as `sender` is answered by a program that runs as
// `own`: both are known, and they are the same user in the same session. Never fails.
bool Answered(const std::optional<TProcessIdentity>& own,
              const std::optional<TProcessIdentity>& sender);
