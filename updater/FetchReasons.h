// Why a fetch of the update run failed, in words a user can act on, for the failures that the
// download's bounds, https and the publisher's signature add.
#pragma once

#include "UrlDownload.h"

#include <optional>
#include <string>

// The reason of a failed fetch as one lower-case clause that reads after a log line's own start
// ("Not updated dir/b.txt: "): a certificate refused, a bound of `options` passed (the size, the
// time or the kept free space), or the body refused by its signed digest. Nothing for Stored and
// for the plain failures that a run without these features met too (no server, an HTTP error,
// a body cut short, the floor rate, a file the system will not store). Never fails but for
// memory.
std::optional<std::string> FetchFailureReason(TDownloadResult result,
                                              const TDownloadOptions& options);

// Whether a fetch failed because of what the server sent or how it sent it, so that the same
// release fetched again may succeed; false for Stored and for a file the system refuses to
// store, which would fail the same way at every run. Never fails.
bool FailedAtTheServer(TDownloadResult result);
