// A login session of its own for a test: a private $XDG_RUNTIME_DIR, so that single-instance
// names and published titles never meet a developer's running programs or a test running in
// parallel. Programs that the test starts inherit it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
// The programs tag those names by %LOCALAPPDATA% as they first meet it, for the rest of their
// life: the test program takes a session of its own once, as it starts
// (WindowsSessionIsolation.cpp, linked into it), and each test shares it.
class TPrivateSession {
  public:
    bool Valid() const { return std::getenv("LOCALAPPDATA") != nullptr; }
};
#else

// Points $XDG_RUNTIME_DIR at a fresh folder of this user (mode 0700, as a runtime folder must
// be) for the object's life, then puts the old value back and removes the folder.
class TPrivateSession {
  public:
    TPrivateSession() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sumstone-session-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        FFolder = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old;
        ::setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
    }
    ~TPrivateSession() {
        if (FFolder.empty()) return;
        if (FOld)
            ::setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
    TPrivateSession(const TPrivateSession&) = delete;
    TPrivateSession& operator=(const TPrivateSession&) = delete;

    bool Valid() const { return !FFolder.empty(); }
    // The session's folder, "" when it could not be made.
    const std::string& Folder() const { return FFolder; }

  private:
    std::string FFolder;
    std::optional<std::string> FOld;
};
#endif
