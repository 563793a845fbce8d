/*
 * Points XDG_RUNTIME_DIR at a new temporary folder while the object lives, then restores the
 * variable and deletes the folder.
 */
#include "support/PrivateSession.h"

#include <cstdlib>
#include <filesystem>

TPrivateSession::TPrivateSession() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sumstone-session-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    FFolder = pattern;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old;
    ::setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
}

TPrivateSession::~TPrivateSession() {
    // An empty FFolder means that mkdtemp failed and the variable was never changed.
    if (FFolder.empty()) return;
    if (FOld)
        ::setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
}
