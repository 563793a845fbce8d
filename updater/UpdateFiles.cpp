/*
 * Turns the updater's folder, its settings file and the texts the server sends into the paths and
 * URLs that an update run works with. A run first reads the setting, whose base URL prefixes the
 * addresses built later. It then compares the release versions of two records, locates the
 * release's list and manifest files, and passes slots of the list through SlotPath before
 * ListedFile makes a URL and a local path of them. Nothing is kept between calls: the folder and
 * base URL are handed in, and joined without adding a separator, so both must already end in "/".
 */
#include "UpdateFiles.h"

#include "Exceptions.h"
#include "FileWriter.h"
#include "LineList.h"
#include "ProgramFolder.h"
#include "ReleaseTrust.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>

namespace {

// The result is a view into the caller's text, so it must not outlive that text. Text made only of
// blanks comes back empty.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A setting's value carries its own scheme when it begins with one of these.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    // Only `text` is lowered, so `start` must be given in lower case. The cast keeps bytes above
    // 127 from reaching tolower as negative values, for which its behaviour is undefined.
    for (size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    return true;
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

std::string UpdateHostSettingPath(const std::string& updaterFolder) {
    return updaterFolder + "updater.ini";
}

// A missing file leaves the list empty and so ends in the same exception as a file without a host.
// Callers therefore get a usable base URL or an exception, not a half-filled setting.
TUpdateSetting ReadUpdateSetting(const std::string& updaterFolder) {
    const std::string path = UpdateHostSettingPath(updaterFolder);
    TLineList setting;
    if (QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(path))))
        setting.LoadFromFile(path);
    // The value of the first line that gives `key` one.
    auto value = [&setting](std::string_view key) {
        for (size_t i = 0; i < setting.Count(); ++i) {
            const std::string line = setting.Line(i);
            if (line.starts_with(';') || line.starts_with('#')) continue;
            // The first "=" splits the line, so a value may itself hold "=", as base64 text can.
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            if (TrimBlanks(std::string_view(line).substr(0, equals)) != key) continue;
            const std::string_view found = TrimBlanks(std::string_view(line).substr(equals + 1));
            // A key with nothing after its "=" doesn't end the search: "UpdateHost=" followed by
            // "UpdateHost=h" yields "h".
            if (!found.empty()) return std::string(found);
        }
        return std::string();
    };
    const std::string host = value("UpdateHost");
    std::string publicKey = value("PublicKey");
    if (host.empty()) throw Exception("No update host is set in \"" + DisplayPath(path) + "\".");
    std::optional<std::string> baseUrl = UpdateBaseUrl(host);
    if (!baseUrl)
        throw Exception("The update host in \"" + DisplayPath(path) +
                        "\" must be a host name, or begin with http:// or https://.");
    // A key that cannot be read must not pass for no key, which would take releases unchecked.
    if (!publicKey.empty() && !IsMinisignPublicKey(publicKey))
        throw Exception("The public key in \"" + DisplayPath(path) +
                        "\" is not a minisign public key.");
    return TUpdateSetting{std::move(*baseUrl), std::move(publicKey)};
}

std::optional<std::string> UpdateBaseUrl(const std::string& host) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!StartsWithNoCase(host, scheme)) continue;
        std::string_view base = host;
        while (base.size() > scheme.size() && base.back() == '/') base.remove_suffix(1);
        if (base.size() == scheme.size()) return std::nullopt;
        return std::string(base) + "/Sumstone/update/";
    }
    if (host.find("://") != std::string::npos) return std::nullopt;
    return "http://" + host + "/Sumstone/update/";
}

std::string ServerRecordUrl(const std::string& baseUrl) { return baseUrl + "versioninfo.ini"; }

std::string ReleaseVersion(const TLineList& record) { return record.Line(2); }

// A server record with an older version also counts as different, and the run then goes on to
// fetch that release.
bool SameRelease(const std::string& a, const std::string& b) { return a == b; }

std::optional<TReleaseFileList> ReleaseFileList(const std::string& updaterFolder,
                                                const std::string& baseUrl,
                                                const std::string& version) {
    // A separator would move the files out of "updates/". Dots alone can't, since the version
    // stands between "update" and the suffix: ".." gives "update...upd".
    if (version.find_first_of("/\\") != std::string::npos) return std::nullopt;
    const std::string name = "update" + version;
    const std::string local = updaterFolder + "updates/" + name;
    return TReleaseFileList{local + ".upd",
                            baseUrl + name + ".upd",
                            local + ".sha256",
                            baseUrl + name + ".sha256",
                            local + ".sha256.minisig",
                            baseUrl + name + ".sha256.minisig"};
}

// The path is returned as the list spells it, backslashes included; the run looks it up in the
// manifest in that form, and ListedFile converts the separators afterwards.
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
        // Whole segments are compared, so "a\..\b" is refused while "a..b" passes. After a
        // trailing separator `start` equals the line's size, which substr accepts and answers with
        // an empty segment.
        if (std::string_view(line).substr(start, length) == "..") return std::nullopt;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return line;
}

TListedFile ListedFile(const std::string& updaterFolder, const std::string& baseUrl,
                       const std::string& path) {
    // A list may separate folders by "\"; here, as in an http URL, only "/" does.
    std::string separated = path;
    std::replace(separated.begin(), separated.end(), '\\', '/');
    return TListedFile{baseUrl + separated, updaterFolder + "../" + separated};
}

std::string WithCrLfBreaks(std::string_view text) {
    std::string result;
    // Room for one added byte per 16 of input spares most texts a reallocation; it is no limit,
    // and the string grows if breaks are denser.
    result.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            result += "\r\n";
            // Skipping the LF of a pair keeps CR LF one break, so "a\r\r\nb" becomes "a\r\n\r\nb",
            // with two breaks rather than three.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void RewriteInstalledRecord(const std::string& recordPath, std::string_view serverRecordText) {
    WriteWholeFile(recordPath, WithCrLfBreaks(serverRecordText));
}
