// Opening a private folder as a descriptor, for services that then work inside it by the *at
// calls, so that the folder checked is the folder used.
#pragma once

#include "platform/linux/Fd.h"

#include <string>

// Opens the existing folder `path` without following a link. Returns an invalid descriptor when
// it is missing, or is not a folder owned by this user with no access for group or others.
TFd OpenPrivateFolder(const std::string& path);
