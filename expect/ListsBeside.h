// The checksum lists that lie beside the files of a drop: a file's own (<file>.sha256 and its
// kin) and its folder's (SHA256SUMS and its kin), each folder looked at once per drop.
#pragma once

#include "Expectation.h"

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
    // thread: one waits only for a listing or a reading of the same folder. Never fails but
    // for memory.
    std::shared_ptr<const TExpectation> For(std::string_view path);

  private:
    // What was found in one folder: its lists by name, each read on first need (nothing until
    // then; nullptr when it could not be read or names no file).
    struct TFolder {
        std::mutex Lock;
        bool Listed = false;  // under Lock
        // Set once the listing found no list: then nothing waits for Lock. A drop's files
        // mostly lie in such folders, each file asked for once by the worker that digests it.
        std::atomic<bool> Bare{false};
        std::unordered_map<std::string, std::optional<std::shared_ptr<const TExpectation>>> Lists;
    };
    // Folders by name, looked up without making a string of each path's folder.
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };

    TFolder& FolderFor(std::string_view folder);
    // The list `name` of `folder` as an expectation, read at its first need; nullptr when the
    // folder holds none of that name. Under the folder's lock.
    std::shared_ptr<const TExpectation> ListIn(TFolder& entry, const std::string& folder,
                                               const std::string& name);

    const TListFolder FListFolder;
    const TReadStart FReadStart;
    std::mutex FLock;  // guards the map, not the folders in it
    std::unordered_map<std::string, std::unique_ptr<TFolder>, TNameHash, std::equal_to<>> FFolders;
};
