#include "platform/UrlDownload.h"

#include "platform/DownloadSystem.h"
#include "platform/Exceptions.h"
#include "platform/FileInUse.h"
#include "platform/FileWriter.h"
#include "platform/PercentEscape.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace {

constexpr long MaxRedirects = 10;
// A fetch that the library ended for time within the last hundredth of TDownloadPace::Longest
// reached that bound: the library keeps time by a clock of its own, which drifts from ours by
// far less than that.
constexpr int LongestSlackParts = 100;

// The transfer library is set up once for the life of the program.
void InitialiseOnce() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw Exception(std::string("Cannot set up downloads. ") + curl_easy_strerror(result));
}

bool MayStandInUrl(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
        case '[':
        case ']':
            return false;
        default:
            return true;
    }
}

// An IPv6 literal host is written in brackets.
bool MayStandInHost(unsigned char c) { return c == '[' || c == ']' || MayStandInUrl(c); }

// The URL as given, with the bytes that a URL cannot carry written as %XX, the way a browser
// sends a typed address. A "%" stays as it is: the text may hold escapes of its own.
std::string EscapeForUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return PercentEscaped(url, MayStandInUrl);
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = std::min(url.find('/', hostStart), url.size());
    return url.substr(0, hostStart) +
           PercentEscaped(std::string_view(url).substr(hostStart, hostEnd - hostStart),
                          MayStandInHost) +
           PercentEscaped(std::string_view(url).substr(hostEnd), MayStandInUrl);
}

bool IsHttps(const std::string& url) {
    return url.size() >= 8 && curl_strnequal(url.c_str(), "https://", 8);
}

class TCurlHandle {
  public:
    TCurlHandle() : FHandle(curl_easy_init()) {
        if (FHandle == nullptr) throw std::bad_alloc();
    }
    ~TCurlHandle() { curl_easy_cleanup(FHandle); }
    TCurlHandle(const TCurlHandle&) = delete;
    TCurlHandle& operator=(const TCurlHandle&) = delete;
    CURL* Get() const { return FHandle; }

  private:
    CURL* FHandle;
};

// Where the fetched bytes go: a temporary file beside the target that replaces it only when the
// whole answer has arrived and the caller's check accepts it. The transfer never sees the file,
// only this sink.
class TFileSink {
  public:
    TFileSink(const std::string& target, const TDownloadOptions& options, CURL* transfer)
        : FFile(target),
          FTarget(target),
          FMaxBytes(options.MaxBytes),
          FCheck(options.Check),
          FTransfer(transfer) {}

    // The transfer's write callback. A failure to store, a body past its limit, or a body that
    // would leave too little room stops the transfer (by taking fewer bytes than offered); no
    // exception may cross the library's C frames.
    static size_t Receive(char* data, size_t size, size_t count, void* sink) noexcept {
        auto* self = static_cast<TFileSink*>(sink);
        const std::string_view bytes(data, size * count);
        try {
            self->FReceived += bytes.size();
            if (self->FReceived > self->FMaxBytes) {
                self->FFailure = TDownloadResult::TooLarge;
                return 0;
            }
            if (!self->LeavesRoomFor(bytes.size())) {
                self->FFailure = TDownloadResult::NoRoom;
                return 0;
            }
            self->FFile.Write(bytes);
            if (self->FCheck != nullptr) self->FCheck->Take(bytes);
            return bytes.size();
        } catch (const EStreamError&) {
            self->FFailure = TDownloadResult::NotStored;
        } catch (...) {
            self->FFatal = std::current_exception();
        }
        return 0;
    }

    // True when the bytes go straight into the target, as no temporary file could be made.
    bool WritesInPlace() const { return FFile.WritesInPlace(); }
    // Rethrows a failure that was not a failure to store (out of memory, the check's own).
    void RethrowFatal() const {
        if (FFatal) std::rethrow_exception(FFatal);
    }
    // Why the sink stopped the transfer; nothing when it took every byte offered.
    std::optional<TDownloadResult> Failure() const { return FFailure; }
    // Puts the whole body in place. Returns Refused when the check refuses it and NotStored
    // when it cannot be stored.
    TDownloadResult Commit() {
        if (FCheck != nullptr && !FCheck->Accept()) return TDownloadResult::Refused;
        try {
            FFile.Commit();
            return TDownloadResult::Stored;
        } catch (const EStreamError&) {
            return TDownloadResult::NotStored;
        }
    }

  private:
    // Whether `pieceSize` more bytes, and with the first piece whatever more the server
    // announced, still leave KeptFreeSpace free. Where the system cannot say, the writes
    // themselves tell.
    bool LeavesRoomFor(std::uint64_t pieceSize) const {
        const std::optional<std::uint64_t> free = FreeSpaceAt(FTarget);
        if (!free) return true;
        std::uint64_t needed = pieceSize;
        curl_off_t announced = -1;
        if (FReceived == pieceSize &&
            curl_easy_getinfo(FTransfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0)
            needed = std::max<std::uint64_t>(needed, static_cast<std::uint64_t>(announced));
        return *free >= needed && *free - needed >= KeptFreeSpace;
    }

    TFileWriter FFile;
    std::string FTarget;
    std::uint64_t FMaxBytes;
    TDownloadCheck* FCheck;
    CURL* FTransfer;
    std::uint64_t FReceived = 0;
    std::optional<TDownloadResult> FFailure;
    std::exception_ptr FFatal;
};

template <class Value>
void Set(CURL* handle, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(handle, option, value);
    if (result == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (result != CURLE_OK)
        throw Exception(std::string("Cannot set up downloads. ") + curl_easy_strerror(result));
}

// A multi handle that drives one transfer, so that a stop can wake its wait at once.
class TCurlMulti {
  public:
    explicit TCurlMulti(CURL* transfer) : FHandle(curl_multi_init()), FTransfer(transfer) {
        if (FHandle == nullptr) throw std::bad_alloc();
        const CURLMcode added = curl_multi_add_handle(FHandle, FTransfer);
        if (added != CURLM_OK) {
            curl_multi_cleanup(FHandle);
            if (added == CURLM_OUT_OF_MEMORY) throw std::bad_alloc();
            throw Exception(std::string("Cannot set up downloads. ") + curl_multi_strerror(added));
        }
    }
    ~TCurlMulti() {
        curl_multi_remove_handle(FHandle, FTransfer);
        curl_multi_cleanup(FHandle);
    }
    TCurlMulti(const TCurlMulti&) = delete;
    TCurlMulti& operator=(const TCurlMulti&) = delete;
    CURLM* Get() const { return FHandle; }

  private:
    CURLM* FHandle;
    CURL* FTransfer;
};

// The longest one wait of a transfer sleeps without looking at the library's clocks; a stop
// wakes it before that.
constexpr int WaitSliceMs = 1000;

// Runs the transfer set up on `transfer` to its end, as curl_easy_perform does, but ends it as
// CURLE_ABORTED_BY_CALLBACK as soon as a stop is requested on `stop`: every wait of it (the
// name's look-up, the connection, each handshake, each byte of the answer) is woken by the
// stop, so that none holds a closing program for the transfer's own time-outs.
CURLcode PerformUnlessStopped(CURL* transfer, const std::stop_token& stop) {
    TCurlMulti multi(transfer);
    // Declared after the multi handle, so that a stop under way has woken it before it goes.
    const std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.Get()); });
    for (;;) {
        if (stop.stop_requested()) return CURLE_ABORTED_BY_CALLBACK;
        int running = 0;
        CURLMcode step = curl_multi_perform(multi.Get(), &running);
        if (step == CURLM_OK && running == 0) break;
        if (step == CURLM_OK) step = curl_multi_poll(multi.Get(), nullptr, 0, WaitSliceMs, nullptr);
        if (step == CURLM_OUT_OF_MEMORY) return CURLE_OUT_OF_MEMORY;
        if (step != CURLM_OK) return CURLE_FAILED_INIT;
    }
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.Get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == transfer)
            return message->data.result;
    return CURLE_FAILED_INIT;
}

// The certificate authorities to check a server against: the system's, unless $SSL_CERT_FILE
// names others, as it does for other programs. The library checks the certificate and the host
// name by default.
void TrustAuthorities(CURL* handle) {
    if (const char* authorities = std::getenv("SSL_CERT_FILE");
        authorities != nullptr && *authorities != '\0')
        Set(handle, CURLOPT_CAINFO, authorities);
}

// Whether the https server of `url` shows a certificate that the authorities vouch for, the
// host it names left aside: a second handshake, with no request, that tells a certificate
// issued for another host from an untrusted one. A stop ends it as not vouched for.
bool CertificateIsVouchedFor(const char* url, const TDownloadPace& pace,
                             const std::stop_token& stop) {
    TCurlHandle probe;
    CURL* handle = probe.Get();
    Set(handle, CURLOPT_URL, url);
    Set(handle, CURLOPT_PROTOCOLS_STR, "https");
    Set(handle, CURLOPT_CONNECT_ONLY, 1L);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    TrustAuthorities(handle);
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(pace.Connect.count()));
    Set(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(pace.Connect.count()));
    return PerformUnlessStopped(handle, stop) == CURLE_OK;
}

// A plain failure, for the reason `kind`; `detail` fills in what that kind tells.
TDownloadOutcome FailedFor(TFailureCause::TKind kind,
                           const std::function<void(TFailureCause&)>& detail = {}) {
    TDownloadOutcome outcome;
    outcome.Cause.Kind = kind;
    if (detail) detail(outcome.Cause);
    return outcome;
}

// The body bytes that a transfer received.
std::uint64_t BodyBytes(CURL* handle) {
    curl_off_t received = 0;
    if (curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received) != CURLE_OK || received < 0)
        return 0;
    return static_cast<std::uint64_t>(received);
}

// Why the library ended a transfer for time before the longest a fetch may take: the connect
// wait, or the floor rate with no body yet (no answer) or with some (too slow).
TDownloadOutcome TimedOut(CURL* handle, const TDownloadPace& pace) {
    curl_off_t connected = 0;
    if (curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &connected) != CURLE_OK ||
        connected == 0)
        return FailedFor(TFailureCause::NoAnswer,
                         [&](TFailureCause& cause) { cause.Waited = pace.Connect; });
    if (BodyBytes(handle) == 0)
        return FailedFor(TFailureCause::NoAnswer,
                         [&](TFailureCause& cause) { cause.Waited = pace.FloorWindow; });
    return FailedFor(TFailureCause::TooSlow);
}

// What a transfer that the library ended with `result` (not CURLE_OK) after `took` says about
// the server; a stop requested on `stop` meanwhile ends any further question to it.
TDownloadOutcome TransferFailure(CURL* handle, CURLcode result,
                                 std::chrono::steady_clock::duration took,
                                 const TDownloadPace& pace, const std::stop_token& stop) {
    switch (result) {
        case CURLE_FILESIZE_EXCEEDED:
            return {TDownloadResult::TooLarge, {}};
        case CURLE_OPERATION_TIMEDOUT:
            // The library ends the connect wait, the floor rate and the whole fetch alike.
            if (took >= pace.Longest - pace.Longest / LongestSlackParts)
                return {TDownloadResult::TooLong, {}};
            return TimedOut(handle, pace);
        case CURLE_PEER_FAILED_VERIFICATION: {
            // After redirects, the server that failed is the last one asked.
            const char* last = nullptr;
            const bool vouched =
                curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &last) == CURLE_OK &&
                last != nullptr && CertificateIsVouchedFor(last, pace, stop);
            // Stopped while it asked, the download ends as any stopped one does.
            if (stop.stop_requested()) return FailedFor(TFailureCause::None);
            return {vouched ? TDownloadResult::CertificateForOtherHost
                            : TDownloadResult::UntrustedCertificate,
                    {}};
        }
        case CURLE_COULDNT_RESOLVE_HOST:
            return FailedFor(TFailureCause::HostNotFound);
        case CURLE_COULDNT_CONNECT: {
            long error = 0;
            const bool refused = curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &error) == CURLE_OK &&
                                 IsConnectionRefused(error);
            return FailedFor(refused ? TFailureCause::ConnectionRefused
                                     : TFailureCause::Unreachable);
        }
        case CURLE_HTTP_RETURNED_ERROR: {
            return FailedFor(TFailureCause::HttpStatus, [&](TFailureCause& cause) {
                curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &cause.Status);
            });
        }
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return FailedFor(TFailureCause::CutShort,
                             [&](TFailureCause& cause) { cause.Received = BodyBytes(handle); });
        case CURLE_ABORTED_BY_CALLBACK:
            // Stopped by the caller (PerformUnlessStopped), who knows why.
            return FailedFor(TFailureCause::None);
        default:
            return FailedFor(TFailureCause::Other, [&](TFailureCause& cause) {
                cause.Words = curl_easy_strerror(result);
            });
    }
}

TDownloadOutcome Fetch(const std::string& url, const std::string& localPath,
                       const TDownloadOptions& options) {
    if (options.Stop.stop_requested()) return FailedFor(TFailureCause::None);
    InitialiseOnce();
    TCurlHandle curl;
    CURL* handle = curl.Get();
    // The temporary file comes first: a folder that cannot take the file fails before any
    // byte is asked for.
    std::optional<TFileSink> sink;
    try {
        sink.emplace(localPath, options, handle);
    } catch (const EStreamError&) {
        return {FileInUse(localPath) ? TDownloadResult::InUse : TDownloadResult::NotStored, {}};
    }
    // A body that the check refuses would already have overwritten the old file in place.
    if (options.Check != nullptr && sink->WritesInPlace()) return {TDownloadResult::NotStored, {}};
    const TDownloadPace& pace = options.Pace;
    const std::string escaped = EscapeForUrl(url);
    Set(handle, CURLOPT_URL, escaped.c_str());
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // What came over https may not be sent on over plain http, where anyone on the way could
    // answer in the server's name.
    Set(handle, CURLOPT_REDIR_PROTOCOLS_STR, IsHttps(url) ? "https" : "http,https");
    Set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Set(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    Set(handle, CURLOPT_HTTPGET, 1L);
    Set(handle, CURLOPT_FAILONERROR, 1L);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    TrustAuthorities(handle);
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(pace.Connect.count()));
    Set(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(pace.FloorBytesPerSecond));
    Set(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(pace.FloorWindow.count()));
    Set(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(pace.Longest.count()));
    // An announced length past the limit fails before the body comes.
    Set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    Set(handle, CURLOPT_WRITEFUNCTION, &TFileSink::Receive);
    Set(handle, CURLOPT_WRITEDATA, static_cast<void*>(&*sink));

    const auto start = std::chrono::steady_clock::now();
    const CURLcode result = PerformUnlessStopped(handle, options.Stop);
    const auto took = std::chrono::steady_clock::now() - start;
    sink->RethrowFatal();
    if (result == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
    if (const std::optional<TDownloadResult> failure = sink->Failure()) return {*failure, {}};
    if (result != CURLE_OK) return TransferFailure(handle, result, took, pace, options.Stop);
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200 ||
        status > 299)
        return FailedFor(TFailureCause::HttpStatus,
                         [&](TFailureCause& cause) { cause.Status = status; });
    return {sink->Commit(), {}};
}

}  // namespace

TDownloadResult DownloadToFile(const std::string& url, const std::string& localPath,
                               const TDownloadOptions& options) {
    return Fetch(url, localPath, options).Result;
}

TDownloadOutcome DownloadWithCause(const std::string& url, const std::string& localPath,
                                   const TDownloadOptions& options) {
    return Fetch(url, localPath, options);
}
