/*
 * Reads a process's login session and its token's user, and compares two such identities. A window
 * is first traced to its owning process; a step that fails yields no identity, which Answered
 * refuses.
 */
#include "platform/win/SenderCheck.h"

#include "platform/win/Handle.h"

#include <vector>

std::optional<TProcessIdentity> IdentityOfProcess(DWORD processId) {
    TProcessIdentity identity;
    if (!::ProcessIdToSessionId(processId, &identity.Session)) return std::nullopt;
    const THandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.Valid()) return std::nullopt;
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process.Get(), TOKEN_QUERY, &rawToken)) return std::nullopt;
    const THandle token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    // The call above only asks for the size and leaves 0 if it cannot tell; buffer[0] below needs
    // one whole element.
    if (size < sizeof(TOKEN_USER)) return std::nullopt;
    // TOKEN_USER points into the same buffer, which is aligned for it.
    std::vector<TOKEN_USER> buffer((size + sizeof(TOKEN_USER) - 1) / sizeof(TOKEN_USER));
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return std::nullopt;
    const PSID sid = buffer[0].User.Sid;
    if (sid == nullptr || !::IsValidSid(sid)) return std::nullopt;
    // The bytes are copied out because sid points into buffer, which is freed on return.
    identity.User.assign(static_cast<const char*>(sid), ::GetLengthSid(sid));
    return identity;
}

std::optional<TProcessIdentity> IdentityOfWindow(HWND window) {
    DWORD processId = 0;
    if (window == nullptr || ::GetWindowThreadProcessId(window, &processId) == 0 || processId == 0)
        return std::nullopt;
    return IdentityOfProcess(processId);
}

bool Answered(const std::optional<TProcessIdentity>& own,
              const std::optional<TProcessIdentity>& sender) {
    // Two empty optionals would compare equal, so both must hold a value first.
    return own && sender && !own->User.empty() && *own == *sender;
}
