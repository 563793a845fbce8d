#include "update/UpdateFiles.h"

#include "platform/Exceptions.h"
#include "platform/FileWriter.h"
#include "platform/LineList.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A setting's value carries its own scheme when it begins with one of these.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    return true;
}

// The scheme that a setting's value begins with, "http://" or "https://" as the value writes it;
// empty when it begins with neither.
std::string_view SchemeOf(std::string_view value) {
    for (const std::string_view scheme : {"http://", "https://"})
        if (StartsWithNoCase(value, scheme)) return value.substr(0, scheme.size());
    return {};
}

// Whether a setting's value names a host: after its scheme, if it gives one, comes something
// before the first "/" other than a bare ":port".
bool NamesHost(std::string_view value) {
    value.remove_prefix(SchemeOf(value).size());
    const std::string_view authority = value.substr(0, value.find('/'));
    return !authority.empty() && authority.front() != ':';
}

}  // namespace

std::string InstalledRecordPath(const std::string& updaterFolder) {
    return updaterFolder + "../version.ini";
}

std::string ServerRecordPath(const std::string& updaterFolder) {
    return updaterFolder + "versioninfo.ini";
}

std::string MainProgramPath(const std::string& updaterFolder) {
    return updaterFolder + "../Sumstone" + ExecutableSuffix();
}

std::string PackageManagerMarkerPath(const std::string& updaterFolder) {
    return updaterFolder + "package-manager";
}

bool UpdatedByPackageManager(const std::string& updaterFolder) {
    std::error_code error;
    return std::filesystem::exists(PackageManagerMarkerPath(updaterFolder), error);
}

std::string UpdateHostSettingPath(const std::string& updaterFolder) {
    return updaterFolder + "updater.ini";
}

std::string ReleaseListFolder(const std::string& updaterFolder) {
    return updaterFolder + "updates";
}

std::string InstallingNotePath(const std::string& updaterFolder) {
    return updaterFolder + "installing";
}

TUpdateSetting ReadUpdateSetting(const std::string& updaterFolder) {
    const std::string path = UpdateHostSettingPath(updaterFolder);
    TLineList setting;
    // A missing file names no host; one that is there but cannot be read says why.
    std::error_code unknown;
    if (std::filesystem::exists(path, unknown)) setting.LoadFromFile(path);
    // The value of the first line that gives `key` one.
    auto value = [&setting](std::string_view key) {
        for (size_t i = 0; i < setting.Count(); ++i) {
            const std::string line = setting.Line(i);
            if (line.starts_with(';') || line.starts_with('#')) continue;
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            if (TrimBlanks(std::string_view(line).substr(0, equals)) != key) continue;
            const std::string_view found = TrimBlanks(std::string_view(line).substr(equals + 1));
            if (!found.empty()) return std::string(found);
        }
        return std::string();
    };
    const std::string host = value("UpdateHost");
    const std::string publicKey = value("PublicKey");
    if (!NamesHost(host))
        throw Exception("No update host is set in \"" + DisplayPath(path) + "\".");
    std::optional<std::string> baseUrl = UpdateBaseUrl(host);
    if (!baseUrl)
        throw Exception("The update host in \"" + DisplayPath(path) +
                        "\" must be a host name, or begin with http:// or https://.");
    // A key that cannot be read must not pass for no key, which would take releases unchecked.
    std::optional<TPublicKey> key;
    if (!publicKey.empty()) {
        key = ParsePublicKey(publicKey);
        if (!key)
            throw Exception("The public key in \"" + DisplayPath(path) +
                            "\" is not a minisign public key.");
    }
    return TUpdateSetting{std::move(*baseUrl), key};
}

std::optional<std::string> UpdateBaseUrl(const std::string& host) {
    if (!NamesHost(host)) return std::nullopt;
    const std::string_view scheme = SchemeOf(host);
    if (scheme.empty()) {
        if (host.find("://") != std::string::npos) return std::nullopt;
        return "http://" + host + "/Sumstone/update/";
    }
    std::string_view base = host;
    while (base.back() == '/') base.remove_suffix(1);
    return std::string(base) + "/Sumstone/update/";
}

std::string ServerRecordUrl(const std::string& baseUrl) { return baseUrl + "versioninfo.ini"; }

std::string ReleaseVersion(const TLineList& record) { return record.Line(2); }

bool SameRelease(const std::string& a, const std::string& b) { return a == b; }

namespace {

// The parts of a version that reads as numbers joined by ".", each without its leading zeros;
// nothing for any other form.
std::optional<std::vector<std::string_view>> NumberParts(std::string_view version) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = version.find('.', start);
        std::string_view part = version.substr(start, end - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
        parts.push_back(part);
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

bool OlderRelease(const std::string& release, const std::string& installed) {
    const auto older = NumberParts(release);
    const auto newer = NumberParts(installed);
    if (!older || !newer) return false;
    for (size_t i = 0; i < std::max(older->size(), newer->size()); ++i) {
        const std::string_view a = i < older->size() ? (*older)[i] : "0";
        const std::string_view b = i < newer->size() ? (*newer)[i] : "0";
        // Without leading zeros, the longer number is the larger one; as long, the digits tell.
        if (a.size() != b.size()) return a.size() < b.size();
        if (a != b) return a < b;
    }
    return false;
}

std::optional<TReleaseFileList> ReleaseFileList(const std::string& updaterFolder,
                                                const std::string& baseUrl,
                                                const std::string& version) {
    if (version.find_first_of("/\\") != std::string::npos) return std::nullopt;
    const std::string name = "update" + version;
    const std::string local = ReleaseListFolder(updaterFolder) + "/" + name;
    return TReleaseFileList{local + ".upd",
                            baseUrl + name + ".upd",
                            local + ".sha256",
                            baseUrl + name + ".sha256",
                            local + ".sha256.minisig",
                            baseUrl + name + ".sha256.minisig"};
}

std::optional<std::string> SlotPath(const TLineList& list, size_t slot) {
    if (slot >= SlotCount) return std::nullopt;
    const std::string line = list.Line(slot);
    // The system reads a path only up to a NUL byte, so what the ".." rule passed would not be
    // the path stored.
    if (line.empty() || line.find('\0') != std::string::npos) return std::nullopt;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find_first_of("/\\", start);
        const size_t length = (end == std::string::npos ? line.size() : end) - start;
        if (std::string_view(line).substr(start, length) == "..") return std::nullopt;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return line;
}

std::string FetchedPath(std::string_view listedPath) {
    // A list may separate folders by "\"; in an http URL, and here, only "/" does.
    std::string fetched(listedPath);
    std::replace(fetched.begin(), fetched.end(), '\\', '/');
    return fetched;
}

TListedFile ListedFile(const std::string& updaterFolder, const std::string& baseUrl,
                       const std::string& path) {
    const std::string fetched = FetchedPath(path);
    return TListedFile{baseUrl + fetched, updaterFolder + "../" + fetched};
}

std::string WithCrLfBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    const std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) result += "\r\n";
        result += lines[i];
    }
    if (EndsWithLineBreak(text)) result += "\r\n";
    return result;
}

void RewriteInstalledRecord(const std::string& recordPath, std::string_view serverRecordText) {
    WriteWholeFile(recordPath, WithCrLfBreaks(serverRecordText));
}
