/*
 * Finds the checksum list beside a file that names it with the strongest algorithm, and keeps what
 * it learns of each folder for later calls. For takes the folder's entry from FolderFor, lists the
 * folder once, then offers the possible list names to ListIn, which reads and parses a list at its
 * first need. The lock covers only the map of folders; a once_flag for each folder and each list
 * makes other threads wait just for the work they need. Entries are never removed, so the pointer
 * in FLast and the references handed out last as long as the object.
 */
#include "expect/ListsBeside.h"

#include "platform/ChecksumNames.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FolderListing.h"
#include "platform/PathForm.h"

#include <array>
#include <utility>

namespace {

bool IsListName(std::string_view name) {
    for (const TDigestKindFacts& facts : DigestKinds)
        if ((name.size() > facts.OwnListEnding.size() && name.ends_with(facts.OwnListEnding)) ||
            name == facts.FolderListName)
            return true;
    return false;
}

// The own list's file: its name without the ending; "" for a folder's list.
std::string_view FileOfOwnList(std::string_view name) {
    for (const TDigestKindFacts& facts : DigestKinds)
        if (name.size() > facts.OwnListEnding.size() && name.ends_with(facts.OwnListEnding))
            return name.substr(0, name.size() - facts.OwnListEnding.size());
    return std::string_view();
}

// The strongest kind in `kinds`, nothing for none.
std::optional<TDigestKind> Strongest(const TDigestKinds& kinds) {
    for (size_t k = DigestKindCount; k-- > 0;)
        if (kinds.Has(static_cast<TDigestKind>(k))) return static_cast<TDigestKind>(k);
    return std::nullopt;
}

std::optional<std::string> ReadListStart(const std::string& path, size_t limit) {
    // A failed read becomes "nothing" here because an exception that leaves std::call_once does
    // not set its flag, and the next call would try the same list again.
    try {
        return ReadFileStart(path, limit);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

}  // namespace

TListsBeside::TListsBeside() : TListsBeside(NamesInFolder, ReadListStart) {}

TListsBeside::TListsBeside(TListFolder listFolder, TReadStart readStart)
    : FListFolder(listFolder ? std::move(listFolder) : NamesInFolder),
      FReadStart(readStart ? std::move(readStart) : ReadListStart) {}

TListsBeside::TFolder& TListsBeside::FolderFor(std::string_view folder) {
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the finished entry and its name. A different folder takes the locked way.
    if (TFolder* last = FLast.load(std::memory_order_acquire); last && last->Name == folder)
        return *last;
    const std::lock_guard lock(FLock);
    auto found = FFolders.find(folder);
    if (found == FFolders.end())
        found =
            FFolders.emplace(std::string(folder), std::make_unique<TFolder>(std::string(folder)))
                .first;
    FLast.store(found->second.get(), std::memory_order_release);
    return *found->second;
}

std::shared_ptr<const TExpectation> TListsBeside::ListIn(TFolder& entry, std::string_view name) {
    const auto found = entry.Lists.find(name);
    if (found == entry.Lists.end()) return nullptr;
    TList& list = found->second;
    std::call_once(list.Read, [&] {
        const std::string& folder = entry.Name;
        const std::string path = PathBelow(folder, name);
        // One more byte than the expectation reads, so that it sees a last line cut by the limit.
        const std::optional<std::string> text = FReadStart(path, ExpectationTextLimit + 1);
        // The flag is set all the same, so a list that could not be read stays nullptr and is not
        // tried again.
        if (!text) return;
        std::shared_ptr<const TExpectation> read;
        const std::string_view file = FileOfOwnList(name);
        // A folder's list gives an empty `file` and so never counts as a bare hash: its name does
        // not say which file the hash is for.
        const std::optional<TPublishedHash> bare =
            file.empty() ? std::nullopt : ParsePublishedHash(*text);
        if (bare) {
            // A file's own list may give its hash alone: the list's name says whose it is.
            const bool escaped = EscapesChecksumName(file);
            const std::string line = (escaped ? "\\" : "") + bare->Digits + "  " +
                                     (escaped ? EscapedChecksumName(file) : std::string(file)) +
                                     "\n";
            read = std::make_shared<const TExpectation>(TExpectation::FromList(line, path));
        } else {
            read = std::make_shared<const TExpectation>(TExpectation::FromList(*text, path));
        }
        if (read->IsList()) list.Expectation = std::move(read);
    });
    return list.Expectation;
}

std::shared_ptr<const TExpectation> TListsBeside::For(std::string_view path) {
    const std::string_view folder = PathFolder(path);
    const std::string_view folderName = folder.empty() ? std::string_view(".") : folder;
    TFolder& entry = FolderFor(folderName);
    if (entry.Bare.load(std::memory_order_acquire)) return nullptr;
    std::call_once(entry.Listed, [&] {
        // Only names are gathered now; reading waits for ListIn. A TList holds a once_flag, which
        // can be neither copied nor moved, so it is built in place.
        for (std::string& listed : FListFolder(entry.Name))
            if (IsListName(listed)) entry.Lists.try_emplace(std::move(listed));
        if (entry.Lists.empty()) entry.Bare.store(true, std::memory_order_release);
    });
    if (entry.Lists.empty()) return nullptr;
    const std::string_view name = PathName(path);

    std::shared_ptr<const TExpectation> best;
    std::optional<TDigestKind> bestKind;
    const auto consider = [&](std::string_view listName) {
        std::shared_ptr<const TExpectation> list = ListIn(entry, listName);
        if (!list) return;
        const std::optional<TDigestKind> kind = Strongest(list->KindsFor(path));
        // Strictly greater, so the earlier list keeps a tie: "a.iso.sha256" stays ahead of
        // SHA256SUMS, but SHA256SUMS replaces "a.iso.md5". A list that does not name the file has
        // no kind and is passed over.
        if (kind && (!bestKind || *kind > *bestKind)) {
            bestKind = kind;
            best = std::move(list);
        }
    };
    // A file's own lists, then its folder's, each weakest first: the first on a tie wins.
    std::string ownList(name);
    for (const TDigestKindFacts& facts : DigestKinds) {
        // Cuts off the ending that the previous round appended.
        ownList.resize(name.size());
        consider(ownList.append(facts.OwnListEnding));
    }
    for (const TDigestKindFacts& facts : DigestKinds) consider(facts.FolderListName);
    return best;
}
