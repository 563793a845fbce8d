// URL download: fetches an http or https URL whole into a local file, replacing that file only when
// every byte arrived.
#pragma once

#include <chrono>
#include <string>

// Fetches `url` with a plain GET (no body, no cookies) and stores the whole body of a 2xx answer
// at `localPath` (bytes, handed to the system unchanged), replacing any file there and keeping
// its permission bits. Blocks until done. Redirects to http and https are followed, up to ten.
// Characters that a URL cannot carry (blanks, control and non-ASCII bytes) are sent escaped.
// Returns true on complete success. Returns false, leaving any old file at `localPath` untouched
// and no temporary file behind, when the download fails: the URL is malformed or not http(s),
// the server cannot be reached or does not answer in time, the answer is not 2xx, the body comes
// short or stalls, or the file cannot be stored (folder missing, access denied, disk full).
// Throws Exception only when no download can be attempted at all (out of memory, the transfer
// library cannot be set up).
bool DownloadToFile(const std::string& url, const std::string& localPath);

// The waits a download allows before it gives up.
struct TDownloadTimeouts {
    std::chrono::milliseconds Connect{std::chrono::seconds(30)};  // to establish the connection
    std::chrono::seconds Stall{60};  // with no byte arriving, once connected
};

// For tests only: makes later downloads wait `timeouts` instead of the defaults above, which the
// programs always use. TDownloadTimeouts{} restores the defaults.
void SetDownloadTimeouts(const TDownloadTimeouts& timeouts);
