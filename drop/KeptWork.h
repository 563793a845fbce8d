// The hash log and the digest field kept across the updater's restart: a Sumstone that the
// updater's quit request ends keeps them in the private folder, and the next Sumstone to start
// shows them as they were.
#pragma once

#include "platform/PrivateFolder.h"
#include "platform/ProgramNames.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A verdict's colour as kept: none, a match's green, a mismatch's red.
enum class TKeptColour { None, Match, Mismatch };

// Lines of the log, counted from 0, that bear the band of a checked entry.
struct TKeptBand {
    int First = 0;
    int Count = 0;
    TKeptColour Colour = TKeptColour::None;
    bool operator==(const TKeptBand&) const = default;
};

// What the user had in the window when the quit request came.
struct TKeptWork {
    std::string Log;    // the log's text as it stood, the user's edits included (UTF-8)
    std::string Field;  // the digest field's text (UTF-8)
    // Whether the field showed what Sumstone put there (a digest), not what the user typed: a
    // typed hash is what the user expects of the next file, a digest is not.
    bool FieldIsOurs = false;
    std::chrono::system_clock::time_point KeptAt;
    // The verdict that the field showed, its colour and hover text (UTF-8), and the bands of the
    // log's checked entries: what the user was told of the files stands after the restart too.
    TKeptColour FieldColour = TKeptColour::None;
    std::string FieldHover{};
    std::vector<TKeptBand> Bands{};
    bool operator==(const TKeptWork&) const = default;
};

// How long kept work waits for a Sumstone to take it. The updater starts one again within
// seconds, and a user who ended the updater before it did starts one soon; past this, a log
// turning up would surprise more than it helps, and it is removed unseen.
inline constexpr std::chrono::hours KeptWorkLife{1};

// Keeps `work` in `folder` (Sumstone's private folder, where only this user may look), written
// afresh through the file writer in place of whatever was there. A log that would take the kept
// work past KeptWorkLimit is left out with its bands, and the file LogNotKeptName in `folder`
// tells the updater so. Returns false when nothing can be written, or there is no private folder
// ("" given); the program is ending then, with nobody left to tell. Never throws but for memory.
bool KeepWork(const TKeptWork& work, const std::string& folder = PrivateFolder());

// The work kept in `folder`, which is removed there (kept by a build before verdicts were kept,
// it comes back without them): nothing when none is kept, it does not read as kept work (its header
// is read first: the rest is read only for a header that holds), it is larger than KeptWorkLimit,
// or its time lies more than KeptWorkLife before or after `now`. What stands there but a regular
// file of this user's (a link, a pipe, another user's file, one this user may not read) is never
// read and goes as well. Never throws but for memory.
std::optional<TKeptWork> TakeKeptWork(std::chrono::system_clock::time_point now,
                                      const std::string& folder = PrivateFolder());
