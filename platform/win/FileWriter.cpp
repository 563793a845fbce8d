#include "platform/FileWriter.h"

#include "platform/Exceptions.h"
#include "platform/win/Handle.h"

#include <random>

// The temporary file is open with no sharing at all while it is written, so no other process can
// open, rename or delete it; a writer that died (a killed updater) leaves a file that nobody
// holds, which the next writer into that folder deletes. ReplaceFileA gives the new file the old
// one's attributes and access rights; a replacement the system refuses (a running program's
// file, one that another process holds open) leaves the old file whole.

namespace {

// Temporary names as on the other systems: ".sumstone-" + 8 letters or digits + ".part".
constexpr std::string_view TemporaryPrefix = ".sumstone-";
constexpr std::string_view TemporarySuffix = ".part";
constexpr size_t TemporaryRandomLength = 8;
constexpr std::string_view TemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Ends a loop on a folder where every attempt fails the same odd way.
constexpr int TemporaryAttempts = 100;
// The target is opened only to ask whether it may be written, and must not keep others out.
constexpr DWORD AllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string FailureText() { return SystemErrorText(static_cast<int>(::GetLastError())); }

std::string RandomName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, TemporaryAlphabet.size() - 1);
    std::string name(TemporaryPrefix);
    for (size_t i = 0; i < TemporaryRandomLength; ++i) name += TemporaryAlphabet[pick(random)];
    name += TemporarySuffix;
    return name;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    const char last = folder.empty() ? '\\' : folder.back();
    return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

}  // namespace

// A live writer's file is open without delete sharing, so deleting it fails.
void RemoveWriteLeftovers(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    const std::string pattern =
        InFolder(folder, std::string(TemporaryPrefix) + "*" + std::string(TemporarySuffix));
    const HANDLE search = ::FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string_view name = entry.cFileName;
        const std::string_view middle =
            name.substr(std::min(name.size(), TemporaryPrefix.size()), TemporaryRandomLength);
        if (name.size() !=
                TemporaryPrefix.size() + TemporaryRandomLength + TemporarySuffix.size() ||
            middle.find_first_not_of(TemporaryAlphabet) != std::string_view::npos ||
            (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        ::DeleteFileA(InFolder(folder, std::string(name)).c_str());
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
}

namespace {

// The file that `target` leads to: a symbolic link is followed so that the file it names is
// replaced and the link stays. Where the system cannot tell, the target as named.
std::string FollowLinks(const std::string& target) {
    const DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return target;
    const THandle file(::CreateFileA(target.c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return target;
    std::string path(MAX_PATH, '\0');
    DWORD length = ::GetFinalPathNameByHandleA(file.Get(), path.data(),
                                               static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = ::GetFinalPathNameByHandleA(file.Get(), path.data(),
                                             static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= path.size()) return target;
    path.resize(length);
    if (path.starts_with("\\\\?\\")) path.erase(0, 4);
    return path;
}

}  // namespace

struct TFileWriter::TImpl {
    std::string Target;    // as the caller named it; failure texts name this
    std::string Resolved;  // the file that gets replaced, links followed
    std::string Temporary;
    THandle File;  // the temporary file, or the target itself when written in place
    bool InPlace = false;
    bool Emptied = false;  // in place: the old bytes are cut away
    bool Existing = false;
    bool Committed = false;

    [[noreturn]] void FailWrite(DWORD code) const {
        throw EWriteError(Target, SystemErrorText(static_cast<int>(code)));
    }

    // Makes a fresh temporary file in the target's folder. Returns the system's error code when
    // none can be made.
    DWORD MakeTemporary() {
        const std::string folder = FolderOfPath(Resolved);
        DWORD error = ERROR_FILE_EXISTS;
        for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
            const std::string path = InFolder(folder, RandomName());
            THandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file.Valid()) {
                error = ::GetLastError();
                if (error == ERROR_FILE_EXISTS) continue;
                return error;
            }
            File = std::move(file);
            Temporary = path;
            return 0;
        }
        return error;
    }

    void Discard() {
        File.Reset();
        if (!Temporary.empty()) ::DeleteFileA(Temporary.c_str());
        Temporary.clear();
    }

    void EmptyOnce() {
        if (Emptied) return;
        Emptied = true;
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(File.Get(), start, nullptr, FILE_BEGIN) ||
            !::SetEndOfFile(File.Get()))
            FailWrite(::GetLastError());
    }

    void CommitInPlace() {
        EmptyOnce();
        if (!::FlushFileBuffers(File.Get())) FailWrite(::GetLastError());
        if (const DWORD error = File.Close()) FailWrite(error);
    }

    void CommitTemporary() {
        if (!::FlushFileBuffers(File.Get())) FailWrite(::GetLastError());
        if (const DWORD error = File.Close()) FailWrite(error);
        const bool replaced =
            Existing ? ::ReplaceFileA(Resolved.c_str(), Temporary.c_str(), nullptr,
                                      REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                     : ::MoveFileExA(Temporary.c_str(), Resolved.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!replaced) throw EFCreateError(Target, FailureText());
        Temporary.clear();
    }
};

TFileWriter::TFileWriter(const std::string& target) : FImpl(std::make_unique<TImpl>()) {
    TImpl& self = *FImpl;
    self.Target = target;
    self.Resolved = FollowLinks(target);

    // Opening the existing target for writing (without emptying it) asks the system itself
    // whether it may be replaced: a read-only file, a folder, a file that a running program was
    // started from or that another process holds without write sharing all give the system's
    // own reason here, before anything is written.
    THandle opened(::CreateFileA(self.Resolved.c_str(), GENERIC_WRITE, AllSharing, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (opened.Valid()) {
        self.Existing = true;
        // A device or a pipe is written as such; a rename would not reach it.
        if (::GetFileType(opened.Get()) != FILE_TYPE_DISK) {
            self.File = std::move(opened);
            self.InPlace = true;
            self.Emptied = true;
            return;
        }
    } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        throw EFCreateError(self.Target, SystemErrorText(static_cast<int>(error)));
    }

    RemoveWriteLeftovers(FolderOfPath(self.Resolved));
    const DWORD made = self.MakeTemporary();
    if (made == 0) return;
    // A folder out of room takes no file in place either, and a full disk would empty the old
    // one: the write fails with the old file whole.
    if (made == ERROR_DISK_FULL || made == ERROR_HANDLE_DISK_FULL)
        throw EFCreateError(self.Target, SystemErrorText(static_cast<int>(made)));

    // No temporary file can be made in the folder, yet the system may still let this user
    // rewrite the target itself; a failure may then leave it emptied or partly written.
    if (!self.Existing) {
        opened = THandle(::CreateFileA(self.Resolved.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!opened.Valid()) throw EFCreateError(self.Target, FailureText());
        self.Emptied = true;
    }
    self.File = std::move(opened);
    self.InPlace = true;
}

TFileWriter::~TFileWriter() {
    if (!FImpl->Committed) FImpl->Discard();
}

void TFileWriter::Write(std::string_view bytes) {
    if (!FImpl->File.Valid()) FImpl->FailWrite(ERROR_INVALID_HANDLE);
    if (FImpl->InPlace) FImpl->EmptyOnce();
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(FImpl->File.Get(), bytes.data(), piece, &written, nullptr))
            FImpl->FailWrite(::GetLastError());
        bytes.remove_prefix(written);
    }
}

bool TFileWriter::WritesInPlace() const { return FImpl->InPlace; }

void TFileWriter::Commit() {
    if (!FImpl->File.Valid()) FImpl->FailWrite(ERROR_INVALID_HANDLE);
    try {
        if (FImpl->InPlace) {
            FImpl->CommitInPlace();
        } else {
            FImpl->CommitTemporary();
        }
    } catch (...) {
        FImpl->Discard();
        throw;
    }
    FImpl->Committed = true;
}

void WriteWholeFile(const std::string& target, std::string_view bytes) {
    TFileWriter file(target);
    file.Write(bytes);
    file.Commit();
}
