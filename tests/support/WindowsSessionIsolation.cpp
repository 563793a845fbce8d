// Gives this test process a session of its own on Windows, so that the forms' single-instance
// name and published title never meet a developer's running Sumstone or a test running in
// parallel: a private %LOCALAPPDATA%, whose folder tags those names (as a private
// $XDG_RUNTIME_DIR does on Linux). Programs that the test starts inherit it.
#include "support/TempFolder.h"

#include <stdlib.h>

namespace {

struct TWindowsSession {
    TTempFolder Folder{"sumstone-session"};
    // _putenv_s changes both the C runtime's environment and the one programs inherit.
    TWindowsSession() {
        if (Folder.Valid()) _putenv_s("LOCALAPPDATA", Folder.Path().c_str());
    }
};

const TWindowsSession isolation;

}  // namespace
