// A login session of its own for a test, so that single-instance names and published titles
// never meet a developer's running programs or a test running in parallel. Programs that the test
// starts inherit it.
// On Linux (linux/PrivateSession.cpp) it is a private $XDG_RUNTIME_DIR for the object's life. On
// Windows (win/PrivateSession.cpp) the programs tag those names by %LOCALAPPDATA% as they first
// meet it, for the rest of their life: the test program takes a session of its own once, as it
// starts (WindowsSessionIsolation.cpp, linked into it), and each test shares it.
#pragma once

#include <optional>
#include <string>

class TPrivateSession {
  public:
    // On Linux: points $XDG_RUNTIME_DIR at a fresh folder of this user (mode 0700, as a runtime
    // folder must be); the destructor puts the old value back and removes the folder.
    TPrivateSession();
    ~TPrivateSession();
    TPrivateSession(const TPrivateSession&) = delete;
    TPrivateSession& operator=(const TPrivateSession&) = delete;

    bool Valid() const { return !FFolder.empty(); }
    // The session's folder, "" when there is none.
    const std::string& Folder() const { return FFolder; }

  private:
    std::string FFolder;
    std::optional<std::string> FOld;
};
