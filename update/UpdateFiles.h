// What the updater, the main program and the update server agree on: the install layout, the
// version records, the release file list, the update host and the URLs below it.
#pragma once

#include "update/PublicKey.h"

#include <cstdint>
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
// U + "updates", the folder of the release file lists. Never fails.
std::string ReleaseListFolder(const std::string& updaterFolder);
// U + "installing", the note of a release being installed: it names the release on its first
// line from before the installed record names it until the run's last slot, so that a run that
// finds it knows that an earlier one ended halfway (killed, the power lost, the updater closed).
// Never fails.
std::string InstallingNotePath(const std::string& updaterFolder);

// U + "package-manager", the marker that a package manager (named in it) installed this tree
// and keeps it up to date. Never fails.
std::string PackageManagerMarkerPath(const std::string& updaterFolder);
// True when that marker exists: the updater then leaves updates to the package manager, since
// it could neither write the tree it owns nor keep its record of the files straight. Never
// fails (a marker that cannot be looked at counts as absent).
bool UpdatedByPackageManager(const std::string& updaterFolder);

// What U + "updater.ini" sets: where releases come from and whose signature they need.
struct TUpdateSetting {
    std::string BaseUrl;  // the update base URL that the host setting gives (UpdateBaseUrl)
    // The publisher's minisign public key, read once here; unset: releases go unchecked.
    std::optional<TPublicKey> PublicKey;
};
// Reads the lines "UpdateHost=<host>" and "PublicKey=<key>" of U + "updater.ini" (blanks around
// a key and its value are ignored; the first line with a value counts; a line that begins with
// ";" or "#" is a comment). No install ships a host, so that no stranger who happens to answer
// at some address is asked for programs. Throws Exception, with a text that names the file and
// what is wrong in it, when it names no host (a missing file names none, nor does a scheme
// with nothing after it: see UpdateBaseUrl), a host with a scheme other than http and https,
// or a key that is not a minisign public key; throws EFOpenError or EReadError when the file
// exists but cannot be read.
TUpdateSetting ReadUpdateSetting(const std::string& updaterFolder);

// The update base URL of a host setting: "http://" + host + "/Sumstone/update/" for a host
// (":port" and an IPv6 literal's brackets kept); a setting that begins with "http://" or
// "https://" (in any letter case) keeps its scheme, without a trailing "/", before
// "/Sumstone/update/". Nothing for another scheme, or for a value that names no host (nothing
// but a ":port" before the first "/" after the scheme, as "https://" and "http:///x" have). The
// text is joined as it stands: the download escapes what a URL cannot carry. Never fails.
std::optional<std::string> UpdateBaseUrl(const std::string& host);
// The base URL + "versioninfo.ini". Never fails.
std::string ServerRecordUrl(const std::string& baseUrl);

// The release version of a version record: its line index 2 taken whole, or an empty line.
// Never fails.
std::string ReleaseVersion(const TLineList& record);
// Two releases are the same only when their versions are the same bytes: blanks and letter
// case count, and no order is implied. Never fails.
bool SameRelease(const std::string& a, const std::string& b);
// True when `release` and `installed` both read as numbers joined by "." (digits only, no part
// empty, as "0.8.1.1") and `release` is the lower, part by part from the left, a missing part
// counting as 0 ("0.9" is "0.9.0"). Versions of any other form are never older: they are only
// told apart, as by SameRelease. Never fails.
bool OlderRelease(const std::string& release, const std::string& installed);

// Where the release file list of one release is fetched from and stored, and beside it, for a
// run that checks signatures, the release's digest manifest and the manifest's signature.
struct TReleaseFileList {
    std::string LocalPath;      // U + "updates/update" + version + ".upd"
    std::string Url;            // base URL + "update" + version + ".upd"
    std::string ManifestPath;   // U + "updates/update" + version + ".sha256"
    std::string ManifestUrl;    // base URL + "update" + version + ".sha256"
    std::string SignaturePath;  // the manifest's path + ".minisig"
    std::string SignatureUrl;   // the manifest's URL + ".minisig"
};
// The release file list of `version`; nothing when the version holds "/" or "\" and so cannot
// be part of one file name. Never fails.
std::optional<TReleaseFileList> ReleaseFileList(const std::string& updaterFolder,
                                                const std::string& baseUrl,
                                                const std::string& version);

// The most bytes the server version record and a release file list may have: a longer one is a
// failed fetch, cut off as soon as it passes this, so a server can neither fill the disk nor the
// memory that reads them back. Only the record's third line and the list's first ten lines
// count; ten paths as long as the system allows (4 KiB each) still fit.
inline constexpr std::uint64_t ServerTextSizeLimit = 64 * 1024;

// A run takes slots 0 to SlotCount - 1 of the release file list; later lines are only shown.
inline constexpr size_t SlotCount = 10;
// The path that slot `slot` of `list` names: nothing when the line is empty (a slot past the
// end reads as empty), holds a NUL byte, or has a segment between "/" or "\" that is "..", so
// that no listed path leaves the installation. Never fails.
std::optional<std::string> SlotPath(const TLineList& list, size_t slot);

// A listed path as it is fetched and stored: every "\" stands as "/", as between folders in an
// http URL; every other byte stays as listed. Never fails.
std::string FetchedPath(std::string_view listedPath);

// Where a listed file is fetched from and stored.
struct TListedFile {
    std::string Url;        // base URL + path
    std::string LocalPath;  // U + "../" + path
};
// The URL and local path of the listed path `path`, both joined with its FetchedPath. Never
// fails.
TListedFile ListedFile(const std::string& updaterFolder, const std::string& baseUrl,
                       const std::string& path);

// `text` with every line break (CR LF, a lone CR, a lone LF) written as CR LF; nothing added
// after the last line. Never fails.
std::string WithCrLfBreaks(std::string_view text);
// Replaces the installed version record at `recordPath` by the server record's text as fetched,
// its line breaks written as CR LF (WithCrLfBreaks), through the file writer (TFileWriter).
// Throws EFCreateError when the record may not be written (a read-only record, a missing or
// unwritable folder) and EWriteError when writing fails; the old record is then unchanged,
// unless the folder took no temporary file and the record was written in place.
void RewriteInstalledRecord(const std::string& recordPath, std::string_view serverRecordText);
