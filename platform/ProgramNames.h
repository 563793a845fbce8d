// The names by which Sumstone and Sumstone Updater find a running instance: the window titles
// that they publish (TopWindows) and the single-instance names that they hold (NamedMutex).
// Every release uses the same, so that a new program finds an old one.
#pragma once

#include <cstddef>

// The title of Sumstone's window, by which the updater asks it to quit and waits for it.
inline constexpr char SumstoneTitle[] = "Sumstone";
// The name that a running Sumstone holds, and a second start finds held.
inline constexpr char SumstoneInstanceName[] = "uniqueIDSumstone-Orrinwick.v10";
// The title of the updater's window, by which a second start brings it forward.
inline constexpr char UpdaterTitle[] = "Sumstone Updater";
// The name that a running Sumstone Updater holds.
inline constexpr char UpdaterInstanceName[] = "uniqueIDSumstoneUpdater-Orrinwick.v10";
// The most bytes of work (the hash log and the digest field) that a Sumstone ended by the
// updater's quit request keeps for the next one: a log of some hundred thousand files fits, and
// the next start reads and shows it in a moment. A longer log is not kept.
inline constexpr std::size_t KeptWorkLimit = 16 * 1024 * 1024;
// The file that such a Sumstone leaves in the private folder when its log was not kept for its
// size; the updater tells the user and removes it.
inline constexpr char LogNotKeptName[] = "log-not-kept";
