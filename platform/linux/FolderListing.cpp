/*
 * Lists a folder's names through a descriptor; a folder that cannot be opened yields an empty
 * list.
 */
#include "platform/FolderListing.h"

#include "platform/linux/Fd.h"

#include <fcntl.h>

std::vector<std::string> NamesInFolder(const std::string& folder) {
    const TFd fd(RetryInterrupted(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd.Valid()) return {};
    return FolderNames(fd);
}
