// The file digest: a path in, the file's MD5 digest as 32 upper-case hexadecimal digits out.
#pragma once

#include <string>

class TDigestObserver;

// Returns the MD5 digest of the file at `path` (bytes, handed to the system unchanged).
// When the file cannot be opened, shows "Error #103 - Make sure you are not choosing a folder."
// through the dialog seam and throws EAbort. A read that fails, or a file that changes while it
// is read, throws EReadError. A long digest hands `observer` (when given) its turns; what the
// observer throws ends the call. Other failures reach the caller after clean-up.
std::string HashFile(const std::string& path, TDigestObserver* observer = nullptr);
