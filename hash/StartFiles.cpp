/*
 * Turns a command line into full paths, with the list mark kept in front for ChecksLists to find.
 */
#include "hash/StartFiles.h"

#include "platform/CurrentFolder.h"

std::vector<std::string> StartFiles(const std::vector<std::string>& arguments,
                                    const std::string& currentFolder) {
    std::vector<std::string> files;
    const bool check = arguments.size() > 1 && arguments[1] == CheckListsMark;
    for (size_t i = check ? 2 : 1; i < arguments.size(); ++i)
        if (!arguments[i].empty()) files.push_back(FullPathIn(currentFolder, arguments[i]));
    // A mark with no list after it gives an empty result, never the mark alone.
    if (check && !files.empty()) files.insert(files.begin(), CheckListsMark);
    return files;
}

bool ChecksLists(const std::vector<std::string>& paths) {
    return !paths.empty() && paths.front() == CheckListsMark;
}
