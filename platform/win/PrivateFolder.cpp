#include "platform/PrivateFolder.h"

#include "platform/Exceptions.h"
#include "platform/win/Handle.h"
#include "platform/win/SessionNames.h"

#include <windows.h>
// shlobj.h needs windows.h first.
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The user's local application data folder is closed to other users by its access rights, and
// stays on this machine (it does not roam with the profile).

namespace {

// The user's local application data folder as the profile has it, whatever the environment
// says; "" when the system cannot tell.
std::string StandardLocalData() {
    char path[MAX_PATH] = {};
    if (::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                           SHGFP_TYPE_CURRENT, path) != S_OK)
        return std::string();
    return path;
}

}  // namespace

bool EnsurePrivateFolder(const std::string& folder) {
    if (folder.empty()) return false;
    if (!::CreateDirectoryA(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // A junction or a link could lead where another user plants names.
    const DWORD attributes = ::GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string PrivateFolder() {
    // %LOCALAPPDATA% names it for the session, as $XDG_RUNTIME_DIR does on Linux.
    const char* local = std::getenv("LOCALAPPDATA");
    const std::string base = local != nullptr && *local != '\0' ? local : StandardLocalData();
    if (base.empty()) return std::string();
    const std::string folder = base + "\\Sumstone";
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string PrivateFolderProblem() {
    if (!PrivateFolder().empty()) return {};
    const char* local = std::getenv("LOCALAPPDATA");
    const std::string base = local != nullptr && *local != '\0' ? local : StandardLocalData();
    const DWORD error = ::GetLastError();
    return "Sumstone's private folder \"" + base + "\\Sumstone\" cannot be used: " +
           (base.empty() ? std::string("the system names no local application data folder")
                         : SystemErrorText(static_cast<int>(error))) +
           ". Without it a second Sumstone is not refused, files are not handed to a running one, "
           "and the updater cannot ask Sumstone to quit or keep its log. Have a link or a file of "
           "that name removed.";
}

struct TPrivateFile::TImpl {
    THandle File;
    std::uint64_t Size = 0;
};

TPrivateFile::TPrivateFile(const std::string& path) : FImpl(std::make_unique<TImpl>()) {
    // A link is opened as itself, and then is no regular file.
    THandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.Valid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return;
    FImpl->File = std::move(file);
    FImpl->Size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

TPrivateFile::~TPrivateFile() = default;

bool TPrivateFile::Valid() const { return FImpl->File.Valid(); }

std::uint64_t TPrivateFile::Size() const { return FImpl->Size; }

std::optional<std::string> TPrivateFile::Read(std::size_t count) {
    if (!Valid()) return std::nullopt;
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(FImpl->File.Get(), bytes.data() + got, wanted, &read, nullptr))
            return std::nullopt;
        if (read == 0) break;
        got += read;
    }
    bytes.resize(got);
    return bytes;
}

std::string SessionTag(const std::string& folder) {
    const std::string standard = StandardLocalData();
    if (!standard.empty() && folder == standard + "\\Sumstone") return std::string();
    // FNV-1a over the folder's bytes: the same in every process and release.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const unsigned char c : folder) hash = (hash ^ c) * 0x100000001b3u;
    char tag[24];
    std::snprintf(tag, sizeof tag, "@%016llx", static_cast<unsigned long long>(hash));
    return tag;
}
