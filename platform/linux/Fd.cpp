#include "platform/linux/Fd.h"

#include <dirent.h>
#include <fcntl.h>

#include <memory>

std::vector<std::string> FolderNames(const TFd& folder) {
    std::vector<std::string> names;
    // A copy of the descriptor for the listing, closed on exec from its first moment: a program
    // started meanwhile by another thread must not inherit it.
    TFd listing(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
    if (!listing.Valid()) return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing.Get()), ::closedir);
    if (!dir) return names;
    listing.Release();  // the listing owns it now
    // The copy shares its position with the folder's descriptor: start from the top.
    ::rewinddir(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}
