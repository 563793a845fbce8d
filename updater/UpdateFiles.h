// What the updater, the main program and the update server agree on: the install layout, the
// version records, the release file list, the update host and the URLs below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class TLineList;

// Every path below is formed from U, the updater's program folder (with its trailing "/"), by
// plain joining: nothing is shortened or normalised before it reaches the system.

// U + "../version.ini", the installed version record. Never fails.
std::string InstalledRecordPath(const std::string& updaterFolder);
// U + "versioninfo.ini", where a run keeps its copy of the server version record. Never fails.
std::string ServerRecordPath(const std::string& updaterFolder);
// U + "../Sumstone" with the platform's executable suffix, the program a run starts again.
// Never fails.
std::string MainProgramPath(const std::string& updaterFolder);
// U + "updater.ini", the file that holds the update-host setting. Never fails.
std::string UpdateHostSettingPath(const std::string& updaterFolder);

// The host the updater asks when the setting names none: a local demo server.
inline constexpr char DefaultUpdateHost[] = "127.0.0.1:8717";

// The update host from the line "UpdateHost=<host>" of U + "updater.ini" (blanks around the key
// and the value are ignored). Returns DefaultUpdateHost when the file cannot be read or holds no
// such line with a value. Never throws.
std::string ReadUpdateHost(const std::string& updaterFolder);

// `text` with every byte that may not stand in a URL (blanks, control characters, bytes above
// 127, and " < > [ \ ] ^ ` { | }) written as %XX; every other byte stands as it is, so "/",
// "%", "?" and "#" keep the meaning a list's author gave them. Never fails.
std::string UrlText(std::string_view text);
// "http://" + host + "/Sumstone/update/"; the host keeps its ":" and an IPv6 literal's "[" "]".
// Never fails.
std::string UpdateBaseUrl(const std::string& host);
// The base URL + "versioninfo.ini". Never fails.
std::string ServerRecordUrl(const std::string& baseUrl);

// The release version of a version record: its line index 2 taken whole, or an empty line.
// Never fails.
std::string ReleaseVersion(const TLineList& record);
// Two releases are the same only when their versions are the same bytes: blanks and letter
// case count, and no order is implied. Never fails.
bool SameRelease(const std::string& a, const std::string& b);

// Where the release file list of one release is fetched from and stored.
struct TReleaseFileList {
    std::string LocalPath;  // U + "updates/update" + version + ".upd"
    std::string Url;        // base URL + "update" + version + ".upd"
};
// The release file list of `version`; nothing when the version holds "/" or "\" and so cannot
// be part of one file name. Never fails.
std::optional<TReleaseFileList> ReleaseFileList(const std::string& updaterFolder,
                                                const std::string& baseUrl,
                                                const std::string& version);

// A run takes slots 0 to SlotCount - 1 of the release file list; later lines are only shown.
inline constexpr size_t SlotCount = 10;
// The path that slot `slot` of `list` names: nothing when the line is empty (a slot past the
// end reads as empty) or when one of its segments between "/" or "\" is "..", so that no
// listed path leaves the installation. Never fails.
std::optional<std::string> SlotPath(const TLineList& list, size_t slot);

// Where a listed file is fetched from and stored.
struct TListedFile {
    std::string Url;        // base URL + path
    std::string LocalPath;  // U + "../" + path
};
// The URL and local path of the listed path `path`. Never fails.
TListedFile ListedFile(const std::string& updaterFolder, const std::string& baseUrl,
                       const std::string& path);

// `text` with every line break (CR LF, a lone CR, a lone LF) written as CR LF; nothing added
// after the last line. Never fails.
std::string WithCrLfBreaks(std::string_view text);
// Replaces the installed version record at `recordPath` by the server record's text as fetched,
// its line breaks written as CR LF (WithCrLfBreaks). The file is replaced whole or not at all.
// Throws EFCreateError when the record cannot be created (a read-only record, a missing or
// unwritable folder) and EWriteError when writing fails; the old record is then unchanged.
void RewriteInstalledRecord(const std::string& recordPath, std::string_view serverRecordText);
