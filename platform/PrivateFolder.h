// This user's private folder for the login session: where the single-instance markers and the
// published window titles live, out of reach of every other user.
#pragma once

#include <string>

// Returns the path of this user's private folder, made on first use: "sumstone" below
// $XDG_RUNTIME_DIR where that names a folder private to this user, otherwise
// "/tmp/sumstone-<user id>". Returns "" when the folder is there but not private (another user
// made it, or it was opened up) or cannot be made. Never throws.
std::string PrivateFolder();

// Makes sure that `folder` is private to this user: creates it with mode 0700 when it is
// missing; an existing one must be a real folder (not a link), owned by this user, with no
// access for group or others. Returns false when it is not, or cannot be made. Never throws.
bool EnsurePrivateFolder(const std::string& folder);
