#include "FetchReasons.h"

#include <chrono>
#include <cstdint>

namespace {

// "64 KiB", "256 MiB": a bound as the README states it; bytes where it is no whole unit.
std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t KiB = 1024;
    // The larger unit goes first, since whole MiB are whole KiB too: 268435456 gives "256 MiB",
    // 65536 gives "64 KiB" and 1536 stays "1536 bytes". Zero reads "0 MiB".
    if (bytes % (KiB * KiB) == 0) return std::to_string(bytes / (KiB * KiB)) + " MiB";
    if (bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// "5 minutes", "1 minute", "3 seconds".
std::string DurationText(std::chrono::milliseconds time) {
    const auto plural = [](long long count, const char* unit) {
        return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
    };
    // A unit is used only where it divides the time exactly, so nothing is rounded: 60000 ms gives
    // "1 minute", 90000 ms "90 seconds" and 1500 ms "1500 milliseconds".
    if (time.count() % 60000 == 0) return plural(time.count() / 60000, "minute");
    if (time.count() % 1000 == 0) return plural(time.count() / 1000, "second");
    return plural(time.count(), "millisecond");
}

}  // namespace

std::optional<std::string> FetchFailureReason(TDownloadResult result,
                                              const TDownloadOptions& options) {
    switch (result) {
        case TDownloadResult::UntrustedCertificate:
            return "the server's certificate is not signed by an authority this system trusts";
        case TDownloadResult::CertificateForOtherHost:
            return "the server's certificate is issued for another host";
        case TDownloadResult::TooLarge:
            return "it is larger than " + SizeText(options.MaxBytes);
        case TDownloadResult::TooLong:
            return "it took longer than " + DurationText(options.Pace.Longest);
        case TDownloadResult::NoRoom:
            return "storing it would leave less than " + SizeText(KeptFreeSpace) + " free";
        case TDownloadResult::Refused:
            return std::string("its SHA-256 differs from the one the publisher signed");
        case TDownloadResult::Stored:
        case TDownloadResult::Failed:
        case TDownloadResult::NotStored:
            break;
    }
    return std::nullopt;
}

// Works by exclusion: a result added to the enumeration counts as the server's doing until it is
// named here.
bool FailedAtTheServer(TDownloadResult result) {
    return result != TDownloadResult::Stored && result != TDownloadResult::NotStored;
}
