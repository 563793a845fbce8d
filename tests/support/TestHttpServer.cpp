#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

constexpr size_t MaxHead = 64 * 1024;
constexpr int ReadTimeoutMs = 10000;
constexpr int StallMs = 30000;

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}

// %XX escapes decoded; false for a malformed escape.
bool Unescape(const std::string& text, std::string& plain) {
    plain.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

bool EscapesFolder(const std::string& name) {
    if (name.find('\0') != std::string::npos) return true;
    std::istringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..") return true;
    return false;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Sends all bytes; false when the client has gone.
bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The head of an answer; with no length, the body ends when the connection does.
std::string Head(int status, std::optional<size_t> length, const std::string& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
           (length ? "\r\nContent-Length: " + std::to_string(*length) : "") +
           "\r\nContent-Type: application/octet-stream\r\nConnection: close" +
           "\r\nSet-Cookie: session=test-server; Path=/\r\n" + extra + "\r\n";
}

bool ReadFile(const std::string& path, std::string& content) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    content = bytes.str();
    return true;
}

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("cannot make test certificates: " + command);
}

}  // namespace

TTestCertificates::TTestCertificates(const std::string& folder) {
    AuthorityFile = folder + "/authority.pem";
    Server = {folder + "/server.pem", folder + "/server.key"};
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    Run("openssl req -x509 " + key + " -days 2 -subj '/CN=Sumstone test authority' -keyout '" +
        folder + "/authority.key' -out '" + AuthorityFile + "'");
    Run("openssl req " + key + " -subj '/CN=127.0.0.1' -keyout '" + Server.KeyFile + "' -out '" +
        folder + "/server.csr'");
    Run("printf 'subjectAltName=IP:127.0.0.1\\n' > '" + folder + "/server.ext'");
    Run("openssl x509 -req -days 2 -in '" + folder + "/server.csr' -CA '" + AuthorityFile +
        "' -CAkey '" + folder + "/authority.key' -CAcreateserial -extfile '" + folder +
        "/server.ext' -out '" + Server.CertificateFile + "'");
}

struct TTestHttpServer::TTls {
    SSL_CTX* Context = nullptr;
    ~TTls() { SSL_CTX_free(Context); }
};

// One client's connection, plain or over TLS.
class TTestHttpServer::TConnection {
  public:
    TConnection(int fd, int stop, SSL_CTX* tls) : FFd(fd), FStop(stop) {
        // A client that never answers cannot hold a thread (and the server's end) for long.
        const timeval limit{ReadTimeoutMs / 1000, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        if (tls != nullptr && (FSsl = SSL_new(tls)) != nullptr) SSL_set_fd(FSsl, fd);
        FOpen = tls == nullptr || (FSsl != nullptr && SSL_accept(FSsl) == 1);
    }
    ~TConnection() {
        if (FSsl != nullptr) SSL_free(FSsl);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // False when a TLS client left or refused the certificate.
    bool Open() const { return FOpen; }
    // Waits until the client sends or leaves; false when the server stops or time runs out.
    bool Wait(int timeoutMs) const {
        if (FSsl != nullptr && SSL_pending(FSsl) > 0) return true;
        pollfd waits[2] = {{FFd, POLLIN, 0}, {FStop, POLLIN, 0}};
        while (::poll(waits, 2, timeoutMs) < 0)
            if (errno != EINTR) return false;
        return waits[1].revents == 0 && waits[0].revents != 0;
    }
    bool Stopped() const {
        pollfd wait{FStop, POLLIN, 0};
        return ::poll(&wait, 1, 0) > 0;
    }
    // Bytes received; 0 or less when the client has gone.
    ssize_t Receive(char* buffer, size_t size) {
        if (FSsl == nullptr) return ::recv(FFd, buffer, size, 0);
        return SSL_read(FSsl, buffer, static_cast<int>(size));
    }
    // Sends all bytes; false when the client has gone.
    bool Send(std::string_view bytes) {
        if (FSsl == nullptr) return SendAll(FFd, bytes);
        while (!bytes.empty()) {
            const int n = SSL_write(FSsl, bytes.data(), static_cast<int>(bytes.size()));
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

  private:
    int FFd;
    int FStop;
    SSL* FSsl = nullptr;
    bool FOpen = false;
};

bool THttpRequest::HasHeader(std::string_view name) const {
    return std::any_of(Headers.begin(), Headers.end(),
                       [&](const auto& header) { return SameText(header.first, name); });
}

TTestHttpServer::TTestHttpServer(std::string root, std::string prefix,
                                 std::optional<TTlsIdentity> tls)
    : FRoot(std::move(root)), FPrefix(std::move(prefix)) {
    if (tls) {
        FTls = std::make_unique<TTls>();
        FTls->Context = SSL_CTX_new(TLS_server_method());
        if (FTls->Context == nullptr ||
            SSL_CTX_use_certificate_chain_file(FTls->Context, tls->CertificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(FTls->Context, tls->KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("test HTTP server cannot load " + tls->CertificateFile);
    }
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof(address);
    if (FListener < 0 ||
        ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(FListener, 64) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (FListener >= 0) ::close(FListener);
        throw std::runtime_error("test HTTP server cannot listen on 127.0.0.1");
    }
    FPort = ntohs(address.sin_port);
    FStop = ::eventfd(0, EFD_CLOEXEC);
    if (FStop < 0) {
        ::close(FListener);
        throw std::runtime_error("test HTTP server cannot make its stop signal");
    }
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer() {
    const uint64_t one = 1;
    (void)!::write(FStop, &one, sizeof(one));
    FAcceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> hold(FLock);
        connections.swap(FConnections);
    }
    for (std::thread& connection : connections) connection.join();
    ::close(FListener);
    ::close(FStop);
}

std::string TTestHttpServer::Host() const {
    return (FTls ? "https://127.0.0.1:" : "127.0.0.1:") + std::to_string(FPort);
}

std::string TTestHttpServer::Url(const std::string& name) const {
    return (FTls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(FPort) + FPrefix +
           name;
}

void TTestHttpServer::SetFault(const std::string& name, TFault fault) {
    std::lock_guard<std::mutex> hold(FLock);
    FFaults.insert_or_assign(name, std::move(fault));
}

void TTestHttpServer::FailWith(const std::string& name, int status) {
    SetFault(name, {TFault::Status, status, {}});
}

void TTestHttpServer::RedirectTo(const std::string& name, const std::string& location) {
    SetFault(name, {TFault::Redirect, 302, location});
}

void TTestHttpServer::CutShort(const std::string& name) {
    SetFault(name, {TFault::CutShort, 0, {}});
}

void TTestHttpServer::Stall(const std::string& name) { SetFault(name, {TFault::Stall, 0, {}}); }

void TTestHttpServer::Trickle(const std::string& name, int bytesPerSecond) {
    SetFault(name, {TFault::Trickle, bytesPerSecond, {}});
}

void TTestHttpServer::Endless(const std::string& name) { SetFault(name, {TFault::Endless, 0, {}}); }

void TTestHttpServer::StallConnectionsAfter(int answered) {
    std::lock_guard<std::mutex> hold(FLock);
    FAnsweredConnections = answered;
}

void TTestHttpServer::ClearFaults() {
    std::lock_guard<std::mutex> hold(FLock);
    FFaults.clear();
    FAnsweredConnections.reset();
}

int TTestHttpServer::Connections() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FConnectionCount;
}

std::vector<THttpRequest> TTestHttpServer::Requests() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FRequests;
}

void TTestHttpServer::AcceptLoop() {
    for (;;) {
        pollfd waits[2] = {{FListener, POLLIN, 0}, {FStop, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents != 0) return;
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard<std::mutex> hold(FLock);
        ++FConnectionCount;
        const bool stalled = FAnsweredConnections && FConnectionCount > *FAnsweredConnections;
        FConnections.emplace_back([this, connection, stalled] {
            // A client that leaves while TLS writes would raise SIGPIPE; blocked here, the
            // write fails instead and the signal goes with the thread.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            if (stalled) {
                HoldSilent(connection);
            } else {
                TConnection served(connection, FStop, FTls ? FTls->Context : nullptr);
                if (served.Open()) Serve(served);
            }
            ::close(connection);
        });
    }
}

void TTestHttpServer::HoldSilent(int connection) {
    // Whatever the client sends (a TLS greeting) goes unanswered, until it leaves.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(StallMs);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd waits[2] = {{connection, POLLIN, 0}, {FStop, POLLIN, 0}};
        if (::poll(waits, 2, 100) < 0 && errno != EINTR) return;
        if (waits[1].revents != 0) return;
        if (waits[0].revents != 0 && ::recv(connection, buffer, sizeof(buffer), 0) <= 0) return;
    }
}

void TTestHttpServer::Serve(TConnection& connection) {
    auto wait = [&connection](int timeoutMs) { return connection.Wait(timeoutMs); };

    std::string received;
    size_t headEnd = std::string::npos;
    char buffer[4096];
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > MaxHead || !wait(ReadTimeoutMs)) return;
        const ssize_t n = connection.Receive(buffer, sizeof(buffer));
        if (n <= 0) return;
        received.append(buffer, static_cast<size_t>(n));
    }

    THttpRequest request;
    std::istringstream lines(received.substr(0, headEnd));
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream requestLine(line);
    requestLine >> request.Method >> request.Target;
    size_t announced = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = Trim(line.substr(colon + 1));
        if (SameText(name, "Content-Length")) announced = std::strtoull(value.c_str(), nullptr, 10);
        if (SameText(name, "Transfer-Encoding")) request.HadBody = true;
        request.Headers.emplace_back(std::move(name), std::move(value));
    }
    if (announced > 0) request.HadBody = true;
    {
        std::lock_guard<std::mutex> hold(FLock);
        FRequests.push_back(request);
    }
    // Take in an announced body, so that closing does not reset the connection under the answer.
    size_t bodyReceived = received.size() - (headEnd + 4);
    while (bodyReceived < announced && bodyReceived < MaxHead && wait(ReadTimeoutMs)) {
        const ssize_t n = connection.Receive(buffer, sizeof(buffer));
        if (n <= 0) break;
        bodyReceived += static_cast<size_t>(n);
    }

    std::string name;
    const std::string path = request.Target.substr(0, request.Target.find('?'));
    const bool inPrefix = path.compare(0, FPrefix.size(), FPrefix) == 0;
    if (!inPrefix || !Unescape(path.substr(FPrefix.size()), name) || EscapesFolder(name)) {
        connection.Send(Head(404, 0));
        return;
    }
    std::optional<TFault> fault;
    {
        std::lock_guard<std::mutex> hold(FLock);
        const auto found = FFaults.find(name);
        if (found != FFaults.end()) fault = found->second;
    }
    if (fault && fault->Kind == TFault::Status) {
        const std::string body = std::string(Reason(fault->Code)) + "\n";
        connection.Send(Head(fault->Code, body.size()) + body);
        return;
    }
    if (fault && fault->Kind == TFault::Redirect) {
        connection.Send(Head(302, 0, "Location: " + fault->Location + "\r\n"));
        return;
    }
    if (request.Method != "GET" && request.Method != "HEAD") {
        connection.Send(Head(405, 0));
        return;
    }
    std::string content;
    if (!ReadFile(FRoot + "/" + name, content)) {
        connection.Send(Head(404, 0));
        return;
    }
    if (request.Method == "HEAD") {
        connection.Send(Head(200, content.size()));
        return;
    }
    if (fault && fault->Kind == TFault::CutShort) {
        const size_t sent = content.size() >= 2 ? content.size() / 2 : content.size();
        const size_t length = content.size() >= 2 ? content.size() : content.size() + 1;
        connection.Send(Head(200, length) + content.substr(0, sent));
        return;
    }
    if (fault && fault->Kind == TFault::Stall) {
        connection.Send(Head(200, content.size()));
        // Hold the connection open and silent until the client gives up or the server stops,
        // or long enough to fail any time-out check in a test, without hanging it.
        while (wait(StallMs)) {
            if (connection.Receive(buffer, sizeof(buffer)) <= 0) return;
        }
        return;
    }
    if (fault && fault->Kind == TFault::Trickle) {
        if (!connection.Send(Head(200, content.size()))) return;
        const size_t piece = std::max(1, fault->Code / 10);
        for (size_t at = 0; at < content.size(); at += piece) {
            if (!connection.Send(content.substr(at, piece))) return;
            // Input or an end from the client means it has given up.
            if (wait(100) || connection.Stopped()) return;
        }
        return;
    }
    if (fault && fault->Kind == TFault::Endless) {
        if (!connection.Send(Head(200, std::nullopt))) return;
        if (content.empty()) content = "endless\n";
        while (!connection.Stopped() && connection.Send(content)) {
        }
        return;
    }
    connection.Send(Head(200, content.size()) + content);
}
