#include "platform/CurrentFolder.h"

#include "platform/PathForm.h"

#include <windows.h>

std::string CurrentFolder() {
    // The length asked first counts the closing zero; the folder may change in between.
    for (;;) {
        const DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
        if (needed == 0) return std::string();
        std::string folder(needed, '\0');
        const DWORD written = ::GetCurrentDirectoryA(needed, folder.data());
        if (written == 0) return std::string();
        if (written < needed) {
            folder.resize(written);
            return folder;
        }
    }
}

std::string FullPathIn(const std::string& folder, const std::string& name) {
    // "C:\...", "\\server\share\..." and the rooted or drive-relative forms ("\dir", "C:dir"),
    // which the system takes from its own current folder, the same one, stand as they are.
    if (PathRootLength(name) > 0) return name;
    return PathBelow(folder, name);
}
