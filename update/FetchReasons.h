// Why a fetch of the update run failed, in words a user can act on.
#pragma once

#include "platform/UrlDownload.h"

#include <optional>
#include <string>

// The reason of a failed fetch as one lower-case clause that reads after a log line's own start
// ("Not updated dir/b.txt: "): what the server or the way to it did (no such host, a refused
// connection, no answer, an HTTP error, an answer cut short), a certificate refused, a bound of
// `options` passed (the size, the time, the floor rate or the kept free space), the body refused
// by its signed digest, or a file the system will not store. Nothing for Stored and for a fetch
// that its caller stopped, which has no cause. Never fails but for memory.
std::optional<std::string> FetchFailureReason(const TDownloadOutcome& outcome,
                                              const TDownloadOptions& options);

// Whether a fetch failed because of what the server sent or how it sent it, so that the same
// release fetched again may succeed; false for Stored and for a file the system refuses to
// store, which would fail the same way at every run. Never fails.
bool FailedAtTheServer(TDownloadResult result);
