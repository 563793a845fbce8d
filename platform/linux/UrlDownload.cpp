#include "UrlDownload.h"

#include "Exceptions.h"
#include "FileWriter.h"
#include "PercentEscape.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr long MaxRedirects = 10;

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
        if (FHandle == nullptr) throw Exception("Out of memory");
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
    TFileSink(const std::string& target, const TDownloadOptions& options)
        : FFile(target), FMaxBytes(options.MaxBytes), FCheck(options.Check) {}

    // The transfer's write callback. A failure to store, or a body past its limit, stops the
    // transfer (by taking fewer bytes than offered); no exception may cross the library's C
    // frames.
    static size_t Receive(char* data, size_t size, size_t count, void* sink) noexcept {
        auto* self = static_cast<TFileSink*>(sink);
        const std::string_view bytes(data, size * count);
        try {
            self->FReceived += bytes.size();
            if (self->FMaxBytes && self->FReceived > *self->FMaxBytes) {
                self->FTooLarge = true;
                return 0;
            }
            self->FFile.Write(bytes);
            if (self->FCheck != nullptr) self->FCheck->Take(bytes);
            return bytes.size();
        } catch (const EStreamError&) {
            self->FStoreFailed = true;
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
    // Puts the whole body in place. Returns false when it was cut off, refused by the check or
    // cannot be stored.
    bool Commit() {
        if (FStoreFailed || FTooLarge) return false;
        if (FCheck != nullptr && !FCheck->Accept()) return false;
        try {
            FFile.Commit();
            return true;
        } catch (const EStreamError&) {
            return false;
        }
    }

  private:
    TFileWriter FFile;
    std::optional<std::uint64_t> FMaxBytes;
    TDownloadCheck* FCheck;
    std::uint64_t FReceived = 0;
    bool FStoreFailed = false;
    bool FTooLarge = false;
    std::exception_ptr FFatal;
};

template <class Value>
void Set(CURL* handle, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(handle, option, value);
    if (result == CURLE_OUT_OF_MEMORY) throw Exception("Out of memory");
    if (result != CURLE_OK)
        throw Exception(std::string("Cannot set up downloads. ") + curl_easy_strerror(result));
}

bool Fetch(const std::string& url, const std::string& localPath, const TDownloadOptions& options) {
    InitialiseOnce();
    TCurlHandle curl;
    // The temporary file comes first: a folder that cannot take the file fails before any
    // byte is asked for.
    std::optional<TFileSink> sink;
    try {
        sink.emplace(localPath, options);
    } catch (const EStreamError&) {
        return false;
    }
    // A body that the check refuses would already have overwritten the old file in place.
    if (options.Check != nullptr && sink->WritesInPlace()) return false;
    const TDownloadPace& pace = options.Pace;
    CURL* handle = curl.Get();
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
    // The library checks the certificate and the host name by default; only the authorities
    // may come from elsewhere than the system's store, as they do for other programs.
    if (const char* authorities = std::getenv("SSL_CERT_FILE");
        authorities != nullptr && *authorities != '\0')
        Set(handle, CURLOPT_CAINFO, authorities);
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(pace.Connect.count()));
    Set(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(pace.FloorBytesPerSecond));
    Set(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(pace.FloorWindow.count()));
    // An announced length past the limit fails before the body comes.
    if (options.MaxBytes)
        Set(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*options.MaxBytes));
    Set(handle, CURLOPT_WRITEFUNCTION, &TFileSink::Receive);
    Set(handle, CURLOPT_WRITEDATA, static_cast<void*>(&*sink));

    const CURLcode result = curl_easy_perform(handle);
    sink->RethrowFatal();
    if (result == CURLE_OUT_OF_MEMORY) throw Exception("Out of memory");
    if (result != CURLE_OK) return false;
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return false;
    if (status < 200 || status > 299) return false;
    return sink->Commit();
}

}  // namespace

bool DownloadToFile(const std::string& url, const std::string& localPath,
                    const TDownloadOptions& options) {
    try {
        return Fetch(url, localPath, options);
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
}
