#include "platform/HandOverWire.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

constexpr char QuitTag[] = "quit ";
constexpr char RaiseTag[] = "raise ";
constexpr char FilesTag[] = "files ";
// The most digits of a byte count that MaxHandedOverBytes needs, and a little more.
constexpr size_t MaxCountDigits = 12;

// The start of a files request for `title`, compared whole like a quit request.
std::string FilesHeader(const std::string& title) { return FilesTag + title + "\n"; }

}  // namespace

std::string QuitRequest(const std::string& title) { return QuitTag + title + "\n"; }

std::string RaiseRequest(const std::string& title) { return RaiseTag + title + "\n"; }

std::optional<std::string> FilesRequest(const std::string& title,
                                        const std::vector<std::string>& paths) {
    std::string payload;
    for (const std::string& path : paths) {
        if (path.find('\0') != std::string::npos) return std::nullopt;
        payload += path;
        payload += '\0';
    }
    if (payload.empty() || payload.size() > MaxHandedOverBytes) return std::nullopt;
    return FilesHeader(title) + std::to_string(payload.size()) + "\n" + payload;
}

TJudgedRequest JudgeRequest(const std::string& received, bool ended, const std::string& title) {
    using TVerdict = TJudgedRequest::TVerdict;
    const std::string quitRequest = QuitRequest(title);
    const std::string raiseRequest = RaiseRequest(title);
    const std::string filesHeader = FilesHeader(title);
    const auto startsAs = [&](const std::string& expected) {
        return expected.compare(0, std::min(received.size(), expected.size()), received, 0,
                                std::min(received.size(), expected.size())) == 0;
    };
    for (const auto& [tag, request, verdict] :
         {std::tuple(QuitTag, &quitRequest, TVerdict::Quit),
          std::tuple(RaiseTag, &raiseRequest, TVerdict::Raise)})
        if (received.size() >= request->size() && received.compare(0, std::strlen(tag), tag) == 0)
            return {received == *request ? verdict : TVerdict::Refuse, {}};
    if (received.size() < filesHeader.size()) {
        const bool maybe = startsAs(quitRequest) || startsAs(raiseRequest) || startsAs(filesHeader);
        return {maybe && !ended ? TVerdict::Wait : TVerdict::Refuse, {}};
    }
    if (received.compare(0, filesHeader.size(), filesHeader) != 0) return {};
    const size_t countEnd = received.find('\n', filesHeader.size());
    if (countEnd == std::string::npos) {
        const size_t digits = received.size() - filesHeader.size();
        const bool maybe =
            digits <= MaxCountDigits &&
            received.find_first_not_of("0123456789", filesHeader.size()) == std::string::npos;
        return {maybe && !ended ? TVerdict::Wait : TVerdict::Refuse, {}};
    }
    const std::string count = received.substr(filesHeader.size(), countEnd - filesHeader.size());
    if (count.empty() || count.size() > MaxCountDigits ||
        count.find_first_not_of("0123456789") != std::string::npos)
        return {};
    const unsigned long long bytes = std::stoull(count);
    if (bytes == 0 || bytes > MaxHandedOverBytes) return {};
    const size_t total = countEnd + 1 + static_cast<size_t>(bytes);
    if (received.size() < total) return {ended ? TVerdict::Refuse : TVerdict::Wait, {}};
    if (received.size() > total || received.back() != '\0') return {};
    TJudgedRequest files{TVerdict::Files, {}};
    size_t at = countEnd + 1;
    while (at < received.size()) {
        const size_t end = received.find('\0', at);
        files.Paths.push_back(received.substr(at, end - at));
        at = end + 1;
    }
    return files;
}
