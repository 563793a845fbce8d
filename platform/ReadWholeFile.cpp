#include "platform/FileStream.h"

#include <algorithm>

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

std::string ReadFileStart(const std::string& path, size_t limit) {
    TFileStream stream(path);
    std::string text;
    char buffer[64 * 1024];
    while (text.size() < limit) {
        const size_t wanted = std::min(sizeof buffer, limit - text.size());
        const int64_t delivered = stream.Read(buffer, static_cast<int64_t>(wanted));
        if (delivered <= 0) break;
        text.append(buffer, static_cast<size_t>(delivered));
    }
    // A failed read ends the loop like the end of the file does; CheckUnchanged tells them apart.
    if (text.size() < limit) stream.CheckUnchanged();
    return text;
}
