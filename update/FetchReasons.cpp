/*
 * Turns the outcome of a fetch into a clause for the user and sorts results by where the fault
 * lies. FetchFailureReason words most results itself and passes a plain failure to CauseText,
 * which goes by the recorded cause. SizeText and DurationText put the bounds into these clauses,
 * so the options given must be the ones the fetch ran with, or the text names the wrong limit.
 */
#include "update/FetchReasons.h"

#include <chrono>
#include <cstdint>

namespace {

// "64 KiB", "256 MiB": a bound as the README states it; bytes where it is no whole unit.
std::string SizeText(std::uint64_t bytes) {
    // The largest unit that divides evenly wins, so nothing is rounded: 1572864 bytes is no whole
    // MiB and reads "1536 KiB", while 1500 reads "1500 bytes".
    constexpr std::uint64_t KiB = 1024;
    if (bytes % (KiB * KiB) == 0) return std::to_string(bytes / (KiB * KiB)) + " MiB";
    if (bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// "5 minutes", "1 minute", "3 seconds".
std::string DurationText(std::chrono::milliseconds time) {
    const auto plural = [](long long count, const char* unit) {
        return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
    };
    // Exact here too: 90000 ms reads "90 seconds", not a minute and a half, and 1500 ms reads
    // "1500 milliseconds".
    if (time.count() % 60000 == 0) return plural(time.count() / 60000, "minute");
    if (time.count() % 1000 == 0) return plural(time.count() / 1000, "second");
    return plural(time.count(), "millisecond");
}

// What a plain failure met, in the user's words; nothing for a fetch that its caller stopped.
std::optional<std::string> CauseText(const TFailureCause& cause, const TDownloadPace& pace) {
    switch (cause.Kind) {
        case TFailureCause::None:
            break;
        case TFailureCause::HostNotFound:
            return "the host could not be found";
        case TFailureCause::ConnectionRefused:
            return "the connection was refused";
        case TFailureCause::Unreachable:
            return "the host could not be reached";
        case TFailureCause::NoAnswer:
            // The wait comes from the cause itself, while the floor rate and its window below come
            // from the pace that was set.
            return "the server did not answer within " + DurationText(cause.Waited);
        case TFailureCause::TooSlow:
            // A floor of 2048 bytes over 60000 ms reads "it came slower than 2 KiB a second for 1
            // minute".
            return "it came slower than " + SizeText(pace.FloorBytesPerSecond) + " a second for " +
                   DurationText(pace.FloorWindow);
        case TFailureCause::HttpStatus:
            // The one answer every user has met, named; any other goes by its number.
            if (cause.Status == 404) return "the server answered 404 (not found)";
            return "the server answered " + std::to_string(cause.Status);
        case TFailureCause::CutShort:
            return "the answer broke off after " + std::to_string(cause.Received) +
                   (cause.Received == 1 ? " byte" : " bytes");
        case TFailureCause::Other:
            return "the download failed (" + cause.Words + ")";
    }
    // Reached for None; the empty result tells the caller there is no reason to report.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FetchFailureReason(const TDownloadOutcome& outcome,
                                              const TDownloadOptions& options) {
    switch (outcome.Result) {
        case TDownloadResult::Failed:
            // The cause is read for this result alone, and this is the one failure that may still
            // come back without a reason.
            return CauseText(outcome.Cause, options.Pace);
        case TDownloadResult::UntrustedCertificate:
            return "the server's certificate is not signed by an authority this system trusts";
        case TDownloadResult::CertificateForOtherHost:
            return "the server's certificate is issued for another host";
        case TDownloadResult::TooLarge:
            return "it is larger than " + SizeText(options.MaxBytes);
        case TDownloadResult::TooLong:
            return "it took longer than " + DurationText(options.Pace.Longest);
        case TDownloadResult::NoRoom:
            // This bound is a constant of its own, not one of the options.
            return "storing it would leave less than " + SizeText(KeptFreeSpace) + " free";
        case TDownloadResult::Refused:
            return std::string("its SHA-256 differs from the one the publisher signed");
        case TDownloadResult::NotStored:
            return std::string(
                "the system would not store it: a folder is missing, or you may not write there");
        case TDownloadResult::InUse:
            return std::string("a program that is running holds it, and the system keeps it");
        case TDownloadResult::Stored:
            break;
    }
    return std::nullopt;
}

// Decided by exclusion: a result added to the enumeration later counts as the server's until it is
// named here.
bool FailedAtTheServer(TDownloadResult result) {
    return result != TDownloadResult::Stored && result != TDownloadResult::NotStored &&
           result != TDownloadResult::InUse;
}
