#include "support/PrivateSession.h"

#include <cstdlib>

// The program's own session, taken as it started: nothing to make or put back here.
TPrivateSession::TPrivateSession() {
    if (const char* session = std::getenv("LOCALAPPDATA")) FFolder = session;
}

TPrivateSession::~TPrivateSession() = default;
