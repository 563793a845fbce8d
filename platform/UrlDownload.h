// URL download: fetches an http or https URL whole into a local file, replacing that file only when
// every byte arrived and, where the caller checks them, the bytes were accepted.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

// How long a download may wait and how slowly it may go before it gives up, so that no server
// can hold a blocking fetch (and with it the window and the whole update run) for ever.
struct TDownloadPace {
    // To reach the server and, for https, to agree on the encryption. A server that exists
    // answers this in well under a second; thirty leave room for a slow link.
    std::chrono::milliseconds Connect{std::chrono::seconds(30)};
    // Once connected, a transfer that stays below FloorBytesPerSecond for all of FloorWindow
    // ends as failed; a server that sends nothing at all (a stall) is the slowest of these. A
    // kibibyte a second lies far below any link that still fetches a program in useful time,
    // and a trickle (a server sending a few bytes a second) ends within half a minute.
    std::uint64_t FloorBytesPerSecond = 1024;
    std::chrono::seconds FloorWindow{30};
    // The longest a whole fetch may take, connecting included, however fast it goes: a server
    // sending just above the floor would otherwise hold the largest file (LargestDownloadSize)
    // for days. Five minutes bring that file in at about 1 MiB a second, and a release of a few
    // MiB over a link far slower than that.
    std::chrono::milliseconds Longest{std::chrono::minutes(5)};
};

// The most bytes a download stores unless its caller allows fewer. A release of Sumstone is a
// few MiB: a body a hundred times that is no release but a server filling the disk.
inline constexpr std::uint64_t LargestDownloadSize = std::uint64_t(256) << 20;
// The free space a download leaves on the file system that it stores to: the system, Sumstone
// and the user's other programs need room to go on when a server sends more than will fit.
inline constexpr std::uint64_t KeptFreeSpace = std::uint64_t(64) << 20;

// How a download ended. Every result but Stored leaves any old file at the local path untouched
// (but see DownloadToFile on writing in place) and no temporary file behind.
enum class TDownloadResult {
    Stored,                   // the whole body replaced the file at the local path
    Failed,                   // the URL is malformed or not http(s), the server cannot be
                              // reached or does not answer in time, sends below the floor
                              // rate, answers other than 2xx, redirects where it may not, or
                              // the body comes short
    UntrustedCertificate,     // https: no certificate authority the system trusts signed it
    CertificateForOtherHost,  // https: trusted, but issued for another host than the URL's
    TooLarge,                 // the body is longer than the caller's limit (MaxBytes)
    TooLong,                  // the fetch took longer than TDownloadPace::Longest
    NoRoom,                   // storing it would leave less than KeptFreeSpace free
    Refused,                  // the caller's check (TDownloadCheck) refused the body
    NotStored,                // the system refuses the file: its folder is missing, the user
                              // may not write it, or writing fails
    InUse,                    // the system refuses the file while a program that runs holds it
                              // (FileInUse); nothing was asked of the server
};

// Sees the body of a download as it arrives and, once all of it is in, says whether it may
// replace the file at the local path. Lets a caller check what it fetched (against a digest)
// without the download knowing how.
class TDownloadCheck {
  public:
    virtual ~TDownloadCheck() = default;
    // Takes the next piece of the body, in order. A failure it throws ends the download and
    // reaches DownloadToFile's caller.
    virtual void Take(std::string_view bytes) = 0;
    // Whether the whole body, as taken, may replace the file. Called once, after the last piece.
    virtual bool Accept() = 0;
};

// What a caller may ask of one download beyond the URL and the local path.
struct TDownloadOptions {
    // The most bytes the body may have. A longer body fails the download as soon as more than
    // this has arrived (or at once where the server announces a larger size).
    std::uint64_t MaxBytes = LargestDownloadSize;
    // When set, sees the body and may refuse it before it replaces the file. A checked download
    // needs a temporary file beside the target: where only writing the target in place would be
    // possible, it fails before anything is fetched, as a refused body would ruin the old file.
    TDownloadCheck* Check = nullptr;
    // The waits and the floor rate; the defaults are the programs' own (tests ask for shorter).
    TDownloadPace Pace;
    // Once a stop is requested here, the download ends as failed, at once: before it starts,
    // and in whatever it waits for once it runs (the connection, a handshake, the second one
    // that tells why a certificate was refused included, or a server that sends nothing). The
    // file at the local path stays as it was.
    std::stop_token Stop;
};

// What a failed download met at the server or on the way to it, as far as the transfer tells:
// enough to say why in plain words.
struct TFailureCause {
    enum TKind {
        None,               // the download was Stored, stopped, or failed other than Failed
        HostNotFound,       // the host name leads to no address
        ConnectionRefused,  // the host refused the connection: nothing listens at that port
        Unreachable,        // the host could not be reached otherwise (no route, the network)
        NoAnswer,           // no byte of an answer's body came within Waited
        TooSlow,            // the body came, but below the floor rate for the floor window
        HttpStatus,         // the server answered Status, outside 2xx
        CutShort,           // the answer broke off after Received bytes of its body
        Other,              // anything else the transfer refused; Words says what
    };
    TKind Kind = None;
    long Status = 0;                      // HttpStatus
    std::uint64_t Received = 0;           // CutShort
    std::chrono::milliseconds Waited{0};  // NoAnswer: the connect wait, or the floor window
    std::string Words;                    // Other: the transfer library's own description
};

// How a download ended, and for Failed why.
struct TDownloadOutcome {
    TDownloadResult Result = TDownloadResult::Failed;
    TFailureCause Cause;
};

// Fetches `url` with a plain GET (no body, no cookies) and stores the whole body of a 2xx answer
// at `localPath` (bytes, handed to the system unchanged), replacing any file there and keeping
// its permission bits. Blocks until done. Redirects are followed, up to ten, to http and https,
// but never from https to http. https checks the server's certificate against the system's
// certificate authorities, or against those in the file that $SSL_CERT_FILE names where it is
// set. Bytes that a URL cannot carry (blanks, control and non-ASCII bytes, and " < > \ ^ ` { | }
// and, outside the host, [ ]) are sent as %XX; every other byte, "%" included, is sent as it is.
// Returns Stored on complete success, and otherwise why the download failed (TDownloadResult):
// the old file at `localPath` is then untouched and no temporary file is left. No download
// lasts longer than `options.Pace.Longest`, stores more than `options.MaxBytes`, or leaves less
// than KeptFreeSpace free where it stores. The file is stored through the file writer
// (TFileWriter), which follows a symbolic link and refuses a file this user may not write
// before anything is fetched; only where the folder takes no temporary file is the old file
// written in place, and a failed download may then leave it partly written.
// Throws only when no download can be attempted at all: std::bad_alloc when memory runs out
// (RethrowAsException maps it, as every failure of memory), Exception when the transfer library
// cannot be set up; and whatever `options.Check` throws.
TDownloadResult DownloadToFile(const std::string& url, const std::string& localPath,
                               const TDownloadOptions& options = {});
// DownloadToFile, telling as well why a download ended Failed (TFailureCause); a download
// stopped through `options.Stop` has no cause. Throws as DownloadToFile does.
TDownloadOutcome DownloadWithCause(const std::string& url, const std::string& localPath,
                                   const TDownloadOptions& options = {});
