// The names by which Sumstone and Sumstone Updater find a running instance: the window titles
// that they publish (TopWindows) and the single-instance names that they hold (NamedMutex).
// Every release uses the same, so that a new program finds an old one.
#pragma once

// The title of Sumstone's window, by which the updater asks it to quit and waits for it.
inline constexpr char SumstoneTitle[] = "Sumstone";
// The name that a running Sumstone holds, and a second start finds held.
inline constexpr char SumstoneInstanceName[] = "uniqueIDSumstone-Orrinwick.v10";
// The title of the updater's window, by which a second start brings it forward.
inline constexpr char UpdaterTitle[] = "Sumstone Updater";
// The name that a running Sumstone Updater holds.
inline constexpr char UpdaterInstanceName[] = "uniqueIDSumstoneUpdater-Orrinwick.v10";
