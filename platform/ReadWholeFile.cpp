#include "FileStream.h"

std::string ReadWholeFile(const std::string& path) {
    TFileStream stream(path);
    std::string text;
    // Read to the end rather than trusting Size(): the stream reports a failed read as 0
    // bytes, and CheckUnchanged tells that apart from the end of the file.
    char buffer[64 * 1024];
    for (;;) {
        const int64_t delivered = stream.Read(buffer, sizeof buffer);
        if (delivered <= 0) break;
        text.append(buffer, static_cast<size_t>(delivered));
    }
    stream.CheckUnchanged();
    return text;
}
