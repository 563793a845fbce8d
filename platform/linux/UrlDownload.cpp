#include "UrlDownload.h"

#include "AtomicFile.h"
#include "Exceptions.h"

#include <curl/curl.h>

#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr long kMaxRedirects = 10;

std::mutex TimeoutsLock;
TDownloadTimeouts Timeouts;

TDownloadTimeouts CurrentTimeouts() {
    std::lock_guard<std::mutex> hold(TimeoutsLock);
    return Timeouts;
}

// The transfer library is set up once for the life of the program.
void InitialiseOnce() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw Exception(std::string("Cannot set up downloads. ") + curl_easy_strerror(result));
}

// The URL as given, with the bytes that a URL cannot carry written as %XX, the way a browser
// sends a typed address. A "%" stays as it is: the caller may have escaped already.
std::string EscapeForUrl(const std::string& url) {
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            escaped += '%';
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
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
// whole answer has arrived. The transfer never sees the file, only this sink.
class TFileSink {
  public:
    explicit TFileSink(const std::string& target) : FFile(target) {}

    // The transfer's write callback. A failure to store stops the transfer (by taking fewer
    // bytes than offered); no exception may cross the library's C frames.
    static size_t Receive(char* data, size_t size, size_t count, void* sink) noexcept {
        auto* self = static_cast<TFileSink*>(sink);
        try {
            self->FFile.Write(std::string_view(data, size * count));
            return size * count;
        } catch (const EStreamError&) {
            self->FStoreFailed = true;
        } catch (...) {
            self->FFatal = std::current_exception();
        }
        return 0;
    }

    // Rethrows a failure that was not a failure to store (out of memory).
    void RethrowFatal() const {
        if (FFatal) std::rethrow_exception(FFatal);
    }
    // Puts the whole body in place. Returns false when it cannot be stored.
    bool Commit() {
        if (FStoreFailed) return false;
        try {
            FFile.Commit();
            return true;
        } catch (const EStreamError&) {
            return false;
        }
    }

  private:
    TAtomicFile FFile;
    bool FStoreFailed = false;
    std::exception_ptr FFatal;
};

template <class Value>
void Set(CURL* handle, CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(handle, option, value);
    if (result == CURLE_OUT_OF_MEMORY) throw Exception("Out of memory");
    if (result != CURLE_OK)
        throw Exception(std::string("Cannot set up downloads. ") + curl_easy_strerror(result));
}

bool Fetch(const std::string& url, const std::string& localPath) {
    InitialiseOnce();
    TCurlHandle curl;
    // The temporary file comes first: a folder that cannot take the file fails before any
    // byte is asked for.
    std::optional<TFileSink> sink;
    try {
        sink.emplace(localPath);
    } catch (const EStreamError&) {
        return false;
    }
    const TDownloadTimeouts timeouts = CurrentTimeouts();
    CURL* handle = curl.Get();
    const std::string escaped = EscapeForUrl(url);
    Set(handle, CURLOPT_URL, escaped.c_str());
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Set(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    Set(handle, CURLOPT_HTTPGET, 1L);
    Set(handle, CURLOPT_FAILONERROR, 1L);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.Connect.count()));
    // A stall is a transfer slower than one byte a second for the whole stall time.
    Set(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.Stall.count()));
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

bool DownloadToFile(const std::string& url, const std::string& localPath) {
    try {
        return Fetch(url, localPath);
    } catch (const std::bad_alloc&) {
        throw Exception("Out of memory");
    }
}

void SetDownloadTimeouts(const TDownloadTimeouts& timeouts) {
    std::lock_guard<std::mutex> hold(TimeoutsLock);
    Timeouts = timeouts;
}
