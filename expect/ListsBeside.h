// The checksum lists that lie beside the files of a drop: a file's own (<file>.sha256 and its
// kin) and its folder's (SHA256SUMS and its kin), each folder looked at once per drop.
#pragma once

#include "expect/Expectation.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TListsBeside {
  public:
    // Returns the names in `folder` (bytes), empty when it cannot be listed: the seam where
    // tests count the listings.
    using TListFolder = std::function<std::vector<std::string>(const std::string& folder)>;
    // Returns the first `limit` bytes of the file at `path`, nothing when it cannot be read.
    using TReadStart =
        std::function<std::optional<std::string>(const std::string& path, size_t limit)>;

    // Looks in the system's folders and files.
    TListsBeside();
    // Looks through `listFolder` and `readStart`, each the system's where empty.
    TListsBeside(TListFolder listFolder, TReadStart readStart);
    TListsBeside(const TListsBeside&) = delete;
    TListsBeside& operator=(const TListsBeside&) = delete;

    // Returns what the lists beside the file at `path` expect of it: of those in its folder
    // that name it (<name>.md5, .sha1, .sha256, .sha512, then MD5SUMS, SHA1SUMS, SHA256SUMS,
    // SHA512SUMS), the one with the strongest algorithm for it, the first of them on a tie; a
    // file's own list that holds one bare published hash names the file. nullptr when no list
    // names it. The first call for a folder lists it once, and each list there is read at
    // most once; a folder without lists costs that one listing. Calls may come from any
    // thread: one waits only for the listing of the file's folder and the reading of the lists
    // it looks at, never for a list of another file; once those are read it takes no lock.
    // Never fails but for memory.
    std::shared_ptr<const TExpectation> For(std::string_view path);

  private:
    // Folders and lists by name, looked up without making a string of each path's folder.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };
    // One list of a folder, read on its first need.
    struct TList {
        std::once_flag Read;
        std::shared_ptr<const TExpectation> Expectation;  // once Read; nullptr: none read
    };
    // What was found in one folder: its lists by name, fixed once Listed.
    struct TFolder {
        explicit TFolder(std::string name) : Name(std::move(name)) {}
        const std::string Name;
        std::once_flag Listed;
        // Set once the listing found no list. A drop's files mostly lie in such folders.
        std::atomic<bool> Bare{false};
        std::unordered_map<std::string, TList, TNameHash, std::equal_to<>> Lists;
    };

    TFolder& FolderFor(std::string_view folder);
    // The list `name` of `folder` as an expectation, read at its first need; nullptr when the
    // folder holds none of that name, or it cannot be read or names no file.
    std::shared_ptr<const TExpectation> ListIn(TFolder& entry, std::string_view name);

    const TListFolder FListFolder;
    const TReadStart FReadStart;
    std::mutex FLock;  // guards the map, not the folders in it
    std::unordered_map<std::string, std::unique_ptr<TFolder>, TNameHash, std::equal_to<>> FFolders;
    // The folder looked up last: the files of a drop mostly share one, found then with no lock.
    std::atomic<TFolder*> FLast{nullptr};
};
