#include "expect/Sha256List.h"

#include "expect/Expectation.h"
#include "platform/PathForm.h"

#include <cctype>

namespace {

std::string Lower(std::string_view digits) {
    std::string lower(digits);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

TSha256List::TSha256List(std::string_view chosen, std::string_view log) {
    FPath = std::string(chosen);
    if (!FPath.ends_with(".sha256")) FPath += ".sha256";
    FFolder = ListFolder(FPath);
    for (TLoggedFile& logged : LoggedFiles(log))
        FFiles.push_back({std::move(logged), TState::Waiting, std::string()});
}

std::vector<std::string> TSha256List::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(FFiles.size());
    for (const TFile& file : FFiles) paths.push_back(file.Logged.Path);
    return paths;
}

void TSha256List::Add(size_t index, std::string_view md5, std::string_view sha256) {
    TFile& file = FFiles.at(index);
    if (Lower(md5) != file.Logged.Md5) {
        file.State = TState::Changed;
        return;
    }
    file.State = TState::Listed;
    file.Line = ChecksumLine(Lower(sha256), file.Logged.Path, FFolder);
}

void TSha256List::Missing(size_t index) { FFiles.at(index).State = TState::Missing; }

void TSha256List::Unreadable(size_t index) { FFiles.at(index).State = TState::Unreadable; }

std::string TSha256List::Bytes() const {
    std::string bytes;
    for (const TFile& file : FFiles) bytes += file.Line;
    return bytes;
}

std::string TSha256List::LeftOut() const {
    struct TGroup {
        TState State;
        const char* One;
        const char* More;
        size_t Count = 0;
        std::vector<std::string> Names;
    } groups[] = {
        {TState::Changed,
         " changed since it was logged: ",
         " changed since they were logged: ",
         0,
         {}},
        {TState::Missing, " is missing: ", " are missing: ", 0, {}},
        {TState::Unreadable, " could not be read: ", " could not be read: ", 0, {}},
    };
    size_t listed = 0;
    for (const TFile& file : FFiles) {
        if (file.State == TState::Listed) ++listed;
        for (TGroup& group : groups) {
            if (group.State != file.State) continue;
            if (++group.Count <= NamesShown)
                group.Names.push_back(ChecksumName(file.Logged.Path, FFolder));
        }
    }
    if (listed == FFiles.size()) return std::string();
    const std::string list(PathName(FPath));
    std::string text = std::to_string(listed) + " of " + std::to_string(FFiles.size()) +
                       (FFiles.size() == 1 ? " file is listed in " : " files are listed in ") +
                       list;
    for (const TGroup& group : groups)
        if (group.Count > 0)
            text += "; " + std::to_string(group.Count) +
                    (group.Count == 1 ? group.One : group.More) +
                    NameList(group.Count, group.Names);
    return text;
}
