// One Sumstone Updater per login session: two would run updates over the same files and the same
// version record.
#pragma once

// Takes the updater's single-instance name for the rest of the process's life. Returns true when
// another updater already held it: that one is then asked to bring its window forward, and this
// start must show nothing and end with status 0. Any failure other than "already held" gives
// false, so that an updater still starts where the names cannot be kept. Never throws.
bool HandedToRunningUpdater();
