/*
 * Reads the working folder from the system and joins names to folders purely as text.
 */
#include "platform/CurrentFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

std::string CurrentFolder() {
    // The system makes a buffer of the length the folder needs.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder) {
        if (errno == ENOMEM) throw std::bad_alloc();
        return std::string();
    }
    return folder.get();
}

std::string FullPathIn(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    // An empty folder, as CurrentFolder returns on failure, leaves the name relative; "/" with "a"
    // gives "/a".
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}
