/*
 * Runs a small HTTP/1.1 server for tests, plain or over TLS, and makes the certificates that the
 * TLS form needs. The constructor loads the identity and listens before it starts the accepting
 * thread, so a client can connect as soon as it returns. AcceptLoop gives each connection a thread
 * of its own, which answers at most one request through Serve. FLock guards the faults, the
 * recorded requests, the connection count and the list of threads, which the test and the server's
 * threads share. Waits for input also watch a stop signal, which lets the destructor end them
 * before it joins the threads.
 */
#include "support/TestHttpServer.h"

#include "support/LoopbackSockets.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

// Bounds the request head and also how much of a body Serve takes in. The head is measured before
// each read, so it can grow past this by one buffer of 4096 bytes at most.
constexpr size_t MaxHead = 64 * 1024;
// Applies to each single wait, not to a whole request: a client that keeps sending small pieces
// starts it anew each time.
constexpr int ReadTimeoutMs = 10000;
constexpr int StallMs = 30000;

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
// The casts are needed since tolower is undefined for negative char values.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs at both ends, the end first, so a text of blanks alone is already empty
// when the start is looked for.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}

// %XX escapes decoded; false for a malformed escape.
bool Unescape(const std::string& text, std::string& plain) {
    // On a malformed escape `plain` is left with the part decoded so far, so callers must not use
    // it after false.
    plain.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the escape starts at 1, and 1 + 2 reaches
        // the size 3, so it is refused.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        // "%2F" gives 47, a slash, which then separates folders like a plain one. Checks on path
        // parts therefore have to run on the decoded text.
        plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Moves to the second digit; the loop's own step then goes past it.
        i += 2;
    }
    return true;
}

// Compares whole parts between slashes, so "a/../b" is caught while "a..b" is an ordinary name.
bool EscapesFolder(const std::string& name) {
    // "%00" decodes to a NUL, which would end the path early wherever it is handed on as a C
    // string.
    if (name.find('\0') != std::string::npos) return true;
    std::istringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..") return true;
    return false;
}

// A code outside the list still gets a phrase, so a fault with 503 yields the well-formed line
// "HTTP/1.1 503 Status".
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
bool SendAll(TSocket socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // One call may take only part of the bytes, so what it took is cut from the front and the
        // rest is offered again.
        const long n = SendSome(socket, bytes.data(), bytes.size());
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The head of an answer; with no length, the body ends when the connection does.
std::string Head(int status, std::optional<size_t> length, const std::string& extra = "") {
    // A length of 0 announces an empty body, while nullopt leaves Content-Length out: the test is
    // for presence, not for the value. `extra` must consist of whole header lines, each with its
    // own CRLF, because the last CRLF here forms the empty line that ends the head.
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
           (length ? "\r\nContent-Length: " + std::to_string(*length) : "") +
           "\r\nContent-Type: application/octet-stream\r\nConnection: close" +
           "\r\nSet-Cookie: session=test-server; Path=/\r\n" + extra + "\r\n";
}

bool ReadFile(const std::string& path, std::string& content) {
    std::error_code error;
    // The overload with an error code makes a missing path or a folder a plain false instead of an
    // exception.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    // For an empty file this sets the stream's fail bit, yet str() still gives an empty text, so
    // the result is true with no content.
    bytes << in.rdbuf();
    content = bytes.str();
    return true;
}

// Makes a C library's free function part of the deleter's type, so the smart pointers below need
// no stored function pointer and release their object on every way out, exceptions included.
template <class T, void (*Free)(T*)>
struct TFreed {
    void operator()(T* p) const { Free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFreed<EVP_PKEY, EVP_PKEY_free>>;
using TCertificate = std::unique_ptr<X509, TFreed<X509, X509_free>>;

// Being noreturn, it can stand as the whole failure branch of a check: the code after the check
// may rely on its condition.
[[noreturn]] void CannotMake(const std::string& what) {
    throw std::runtime_error("cannot make test certificates: " + what);
}

TKey NewKey() {
    // Each call generates a fresh key on the P-256 curve, so the authority and the server never
    // share one.
    TKey key(EVP_EC_gen("P-256"));
    if (!key) CannotMake("no key");
    return key;
}

// A certificate for `subject` with `key`, valid for two days, signed with `issuerKey` in the
// name of `issuer` (in its own where that is null), with `extensions` (each as a configuration
// file gives its value).
TCertificate NewCertificate(const std::string& subject, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuerKey, long serial,
                            const std::vector<std::pair<int, const char*>>& extensions) {
    TCertificate certificate(X509_new());
    if (!certificate) CannotMake("no certificate");
    X509* made = certificate.get();
    // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), serial);
    // Starting an hour back keeps the certificate from being "not yet valid" where clocks differ a
    // little. With the end two days ahead, the whole span is 49 hours.
    X509_gmtime_adj(X509_getm_notBefore(made), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made), 2 * 24 * 3600);
    // The certificate takes its own reference to the key; the caller still owns and frees `key`.
    // This must come before the extensions, as "hash" is computed from the public key.
    X509_set_pubkey(made, key);
    X509_NAME* name = X509_get_subject_name(made);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
    // The subject has to be filled in before this, because a self-signed certificate copies it as
    // its issuer.
    X509_set_issuer_name(made, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Tells the extension code where to look: "hash" uses the subject's key, and "keyid" takes the
    // key identifier from the issuer, which must therefore already carry one. A self-signed
    // certificate is its own issuer here.
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : made, made, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension == nullptr || X509_add_ext(made, extension, -1) != 1) CannotMake(value);
        // X509_add_ext stored a copy, so this one is still ours to free.
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all the fields set above; a later change
    // would invalidate it.
    if (X509_sign(made, issuerKey, EVP_sha256()) == 0) CannotMake("not signed: " + subject);
    return certificate;
}

// Writes `certificate`, or where that is null `key`, as PEM to `path`.
void WritePem(const std::string& path, X509* certificate, EVP_PKEY* key) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) CannotMake("cannot write " + path);
    // The key is written without a cipher, so the server can load it with no passphrase.
    const bool written = certificate != nullptr ? PEM_write_X509(out, certificate) == 1
                                                : PEM_write_PrivateKey(out, key, nullptr, nullptr,
                                                                       0, nullptr, nullptr) == 1;
    // fclose stands first in the condition so that the file is closed even after a failed write.
    // Its result counts too, since buffered bytes may fail to reach the disk only then.
    if (std::fclose(out) != 0 || !written) CannotMake("cannot write " + path);
}

}  // namespace

// `folder` must already exist, as opening a file does not create it. The authority signs itself,
// then signs the server's certificate. Its private key is not written out, so nothing more can be
// signed by this authority once the constructor ends.
TTestCertificates::TTestCertificates(const std::string& folder, const std::string& server) {
    AuthorityFile = folder + "/authority.pem";
    Server = {folder + "/server.pem", folder + "/server.key"};
    const TKey authorityKey = NewKey();
    const TCertificate authority = NewCertificate("Sumstone test authority", authorityKey.get(),
                                                  nullptr, authorityKey.get(), 1,
                                                  {{NID_basic_constraints, "critical,CA:TRUE"},
                                                   {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                                   {NID_subject_key_identifier, "hash"}});
    const TKey serverKey = NewKey();
    const bool address = server.find_first_not_of("0123456789.") == std::string::npos;
    // Kept in a variable because the extension list below holds only a pointer to its characters.
    const std::string name = (address ? "IP:" : "DNS:") + server;
    const TCertificate certificate = NewCertificate(
        server, serverKey.get(), authority.get(), authorityKey.get(), 2,
        {{NID_subject_alt_name, name.c_str()}, {NID_authority_key_identifier, "keyid"}});
    WritePem(AuthorityFile, authority.get(), nullptr);
    WritePem(Server.CertificateFile, certificate.get(), nullptr);
    WritePem(Server.KeyFile, nullptr, serverKey.get());
}

// Declared by name alone in the header, which so needs no socket types. It has to outlive the
// server's threads, since they work with copies of these handles.
struct TTestHttpServer::TSockets {
    TSocket Listener = NoSocket;
    TWakePair Stop;  // woken once the server stops
    ~TSockets() { CloseSocket(Listener); }
};

// One context serves all connections. SSL_CTX_free accepts null, so a context that could not be
// made needs no special case.
struct TTestHttpServer::TTls {
    SSL_CTX* Context = nullptr;
    ~TTls() { SSL_CTX_free(Context); }
};

// One client's connection, plain or over TLS.
class TTestHttpServer::TConnection {
  public:
    // Includes the TLS handshake, so it can block and is run in the connection's own thread. The
    // limit on waits must be set before SSL_accept, which reads from the socket.
    TConnection(TSocket socket, TSocket stop, SSL_CTX* tls) : FSocket(socket), FStop(stop) {
        // A client that never answers cannot hold a thread (and the server's end) for long.
        LimitWaits(socket, ReadTimeoutMs);
        if (tls != nullptr && (FSsl = SSL_new(tls)) != nullptr)
            SSL_set_fd(FSsl, static_cast<int>(socket));
        // A plain connection is open at once; over TLS both the SSL object and a completed
        // handshake are needed.
        FOpen = tls == nullptr || (FSsl != nullptr && SSL_accept(FSsl) == 1);
    }
    // Frees the TLS state only. The socket stays open, because SSL_set_fd does not hand over its
    // ownership; the thread that made this object closes it afterwards.
    ~TConnection() {
        if (FSsl != nullptr) SSL_free(FSsl);
    }
    // A copy would free the same SSL object twice.
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // False when a TLS client left or refused the certificate.
    bool Open() const { return FOpen; }
    // Waits until the client sends or leaves; false when the server stops or time runs out.
    bool Wait(int timeoutMs) const {
        // Bytes that TLS has already decrypted no longer make the socket readable, so without this
        // check a wait could run out with input at hand.
        if (FSsl != nullptr && SSL_pending(FSsl) > 0) return true;
        const TSocket waits[2] = {FSocket, FStop};
        bool readable[2];
        if (WaitReadable(waits, readable, 2, timeoutMs) < 0) return false;
        // The stop signal wins over input that arrives at the same time.
        return !readable[1] && readable[0];
    }
    // Only looks, with a wait of 0, for loops that send without waiting for input.
    bool Stopped() const {
        bool readable;
        return WaitReadable(&FStop, &readable, 1, 0) > 0;
    }
    // Bytes received; 0 or less when the client has gone.
    long Receive(char* buffer, size_t size) {
        if (FSsl == nullptr) return ReceiveSome(FSocket, buffer, size);
        // SSL_read also gives 0 or less for a close or a failure, so callers need one check for
        // both kinds of connection.
        return SSL_read(FSsl, buffer, static_cast<int>(size));
    }
    // Sends all bytes; false when the client has gone.
    bool Send(std::string_view bytes) {
        if (FSsl == nullptr) return SendAll(FSocket, bytes);
        while (!bytes.empty()) {
            // The length is passed as an int, so a single text to send has to stay below 2 GiB.
            const int n = SSL_write(FSsl, bytes.data(), static_cast<int>(bytes.size()));
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

  private:
    TSocket FSocket;
    TSocket FStop;
    // Null for a plain connection, which is how Receive and Send choose their path. It is also
    // null when SSL_new failed, but then FOpen is false and Serve is not run.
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
    // The identity is loaded before any socket is made. A throw here releases the context through
    // FTls.
    if (tls) {
        FTls = std::make_unique<TTls>();
        FTls->Context = SSL_CTX_new(TLS_server_method());
        if (FTls->Context == nullptr ||
            SSL_CTX_use_certificate_chain_file(FTls->Context, tls->CertificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(FTls->Context, tls->KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("test HTTP server cannot load " + tls->CertificateFile);
    }
    FSockets = std::make_unique<TSockets>();
    FSockets->Listener = NewTcpSocket();
    FPort = BindToLoopback(FSockets->Listener);
    // Port 0 means that binding failed.
    if (FPort == 0 || !ListenOn(FSockets->Listener, 64))
        throw std::runtime_error("test HTTP server cannot listen on 127.0.0.1");
    if (!FSockets->Stop.Valid())
        throw std::runtime_error("test HTTP server cannot make its stop signal");
    // Started last: the thread uses the members set above, and a throw with the thread already
    // running would destroy a joinable std::thread, which ends the program.
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer() {
    // The acceptor is woken and joined first, so that no new entry can appear in FConnections when
    // the list is taken.
    FSockets->Stop.Wake();
    FAcceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> hold(FLock);
        // The threads are taken out under the lock but joined without it: a thread in Serve may
        // still need FLock, and joining it while holding the lock would deadlock.
        connections.swap(FConnections);
    }
    for (std::thread& connection : connections) connection.join();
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
    // Takes effect with the next request that looks the name up; an answer under way works on its
    // own copy.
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

void TTestHttpServer::ServeFileAt(const std::string& name, const std::string& path) {
    SetFault(name, {TFault::FileAt, 0, path});
}

void TTestHttpServer::StallConnectionsAfter(int answered) {
    std::lock_guard<std::mutex> hold(FLock);
    // Compared with the count since the server started, not since this call: after 3 connections,
    // a value of 3 stalls the fourth and 0 stalls the next one as well.
    FAnsweredConnections = answered;
}

void TTestHttpServer::ClearFaults() {
    std::lock_guard<std::mutex> hold(FLock);
    // Connections that are already stalled stay so, and the connection count and the recorded
    // requests are kept.
    FFaults.clear();
    FAnsweredConnections.reset();
}

int TTestHttpServer::Connections() const {
    std::lock_guard<std::mutex> hold(FLock);
    return FConnectionCount;
}

std::vector<THttpRequest> TTestHttpServer::Requests() const {
    std::lock_guard<std::mutex> hold(FLock);
    // Returns a copy made under the lock, so the caller can go through it while more requests
    // arrive.
    return FRequests;
}

namespace {

// Whatever the client sends (a TLS greeting) goes unanswered, until it leaves, the server stops
// (`stop` becomes readable) or StallMs pass.
void HoldSilent(TSocket connection, TSocket stop) {
    // The end is fixed once, so input from the client does not prolong the silence.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(StallMs);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        const TSocket waits[2] = {connection, stop};
        bool readable[2];
        // Waits in slices of 100 ms so that the end time is looked at regularly; a stop or input
        // ends a slice early.
        if (WaitReadable(waits, readable, 2, 100) < 0) return;
        if (readable[1]) return;
        // Reading is needed even though the bytes are dropped: it shows when the client has left,
        // and unread input would keep the socket readable and the loop spinning.
        if (readable[0] && ReceiveSome(connection, buffer, sizeof(buffer)) <= 0) return;
    }
}

}  // namespace

void TTestHttpServer::AcceptLoop() {
    const TSocket listener = FSockets->Listener;
    const TSocket stop = FSockets->Stop.Watch();
    for (;;) {
        const TSocket waits[2] = {listener, stop};
        bool readable[2];
        if (WaitReadable(waits, readable, 2, -1) < 0) return;
        if (readable[1]) return;
        const TSocket connection = AcceptConnection(listener);
        // A failed accept costs only that one connection; the server goes on.
        if (connection == NoSocket) continue;
        // Held to the end of this pass, so the count and the new thread's entry change together.
        std::lock_guard<std::mutex> hold(FLock);
        ++FConnectionCount;
        // The count already includes this connection: with 2 to be answered, the third gives 3 > 2
        // and stalls. The choice is made once, so a later ClearFaults does not alter it.
        const bool stalled = FAnsweredConnections && FConnectionCount > *FAnsweredConnections;
        // Capturing `this` relies on the destructor joining the thread before the members go.
        // Finished threads stay in the list until then.
        FConnections.emplace_back([this, connection, stop, stalled] {
            // A client that leaves while TLS writes fails the write, and ends nothing else.
            QuietBrokenPipesInThisThread();
            if (stalled) {
                // Works on the bare socket, because making a TConnection would already answer the
                // TLS greeting.
                HoldSilent(connection, stop);
            } else {
                // Lives in this inner block so that its TLS state is freed before the socket is
                // closed below.
                TConnection served(connection, stop, FTls ? FTls->Context : nullptr);
                if (served.Open()) Serve(served);
            }
            CloseSocket(connection);
        });
    }
}

// The order of the checks decides which faults apply. Status and redirect faults come before the
// method and file checks, so they work for names with no file and for any method. The other faults
// need a readable file and a GET, since HEAD is answered before them.
void TTestHttpServer::Serve(TConnection& connection) {
    auto wait = [&connection](int timeoutMs) { return connection.Wait(timeoutMs); };

    std::string received;
    size_t headEnd = std::string::npos;
    char buffer[4096];
    // Searches all that was received each time, as the empty line may be split between two reads.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        // A head that is too long or too slow gets no answer, just a closed connection.
        if (received.size() > MaxHead || !wait(ReadTimeoutMs)) return;
        const long n = connection.Receive(buffer, sizeof(buffer));
        if (n <= 0) return;
        received.append(buffer, static_cast<size_t>(n));
    }

    THttpRequest request;
    std::istringstream lines(received.substr(0, headEnd));
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream requestLine(line);
    // A line with fewer words leaves the fields empty, and an empty target then fails the prefix
    // check and gets 404.
    requestLine >> request.Method >> request.Target;
    size_t announced = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        // A line with no colon is passed over without failing the request.
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = Trim(line.substr(colon + 1));
        // A value that is no number counts as 0, thus as no body.
        if (SameText(name, "Content-Length")) announced = std::strtoull(value.c_str(), nullptr, 10);
        if (SameText(name, "Transfer-Encoding")) request.HadBody = true;
        request.Headers.emplace_back(std::move(name), std::move(value));
    }
    if (announced > 0) request.HadBody = true;
    {
        // Recorded before anything is sent, so a test that has its answer finds the request in
        // Requests().
        std::lock_guard<std::mutex> hold(FLock);
        FRequests.push_back(request);
    }
    // Take in an announced body, so that closing does not reset the connection under the answer.
    size_t bodyReceived = received.size() - (headEnd + 4);
    while (bodyReceived < announced && bodyReceived < MaxHead && wait(ReadTimeoutMs)) {
        const long n = connection.Receive(buffer, sizeof(buffer));
        // Leaves only the loop: a client that has finished sending may still read its answer.
        if (n <= 0) break;
        bodyReceived += static_cast<size_t>(n);
    }

    std::string name;
    // With no '?' find gives npos, and substr then keeps the whole target.
    const std::string path = request.Target.substr(0, request.Target.find('?'));
    const bool inPrefix = path.compare(0, FPrefix.size(), FPrefix) == 0;
    // The order matters: substr would throw for a path shorter than the prefix, and the folder
    // check needs the decoded name, so that "%2e%2e/x" is refused like "../x".
    if (!inPrefix || !Unescape(path.substr(FPrefix.size()), name) || EscapesFolder(name)) {
        connection.Send(Head(404, 0));
        return;
    }
    std::optional<TFault> fault;
    {
        std::lock_guard<std::mutex> hold(FLock);
        const auto found = FFaults.find(name);
        // Copied so that the lock is not held during a slow answer and the test can change faults
        // meanwhile.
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
    const bool elsewhere = fault && fault->Kind == TFault::FileAt;
    // An empty name means the root folder itself, which is no regular file and gives 404. The path
    // of a FileAt fault is used as given.
    if (!ReadFile(elsewhere ? fault->Location : FRoot + "/" + name, content)) {
        connection.Send(Head(404, 0));
        return;
    }
    if (request.Method == "HEAD") {
        // Announces the length that a GET would have, without the body.
        connection.Send(Head(200, content.size()));
        return;
    }
    if (fault && fault->Kind == TFault::CutShort) {
        // Fewer bytes are sent than announced in each case: 5 bytes send 2 and announce 5, 1 byte
        // sends 1 and announces 2, and an empty file sends none and announces 1.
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
            // Input is read and dropped, as otherwise the next wait would return at once.
            if (connection.Receive(buffer, sizeof(buffer)) <= 0) return;
        }
        return;
    }
    if (fault && fault->Kind == TFault::Trickle) {
        if (!connection.Send(Head(200, content.size()))) return;
        // A tenth of the rate, rounded down: 1005 gives 100 bytes a piece. Rates below 10 would
        // give 0 and never advance, so they are raised to 1 byte, about 10 bytes a second.
        const size_t piece = std::max(1, fault->Code / 10);
        for (size_t at = 0; at < content.size(); at += piece) {
            // The wait after each piece both sets the pace and watches the client. It gives false
            // for a stop as well as for time running out, so the stop is asked for separately.
            if (!connection.Send(content.substr(at, piece))) return;
            // Input or an end from the client means it has given up.
            if (wait(100) || connection.Stopped()) return;
        }
        return;
    }
    if (fault && fault->Kind == TFault::Endless) {
        if (!connection.Send(Head(200, std::nullopt))) return;
        // Sending an empty text succeeds without touching the connection, so the loop below would
        // spin and never notice that the client left.
        if (content.empty()) content = "endless\n";
        while (!connection.Stopped() && connection.Send(content)) {
        }
        return;
    }
    // Reached by names without a fault and by those served from a file elsewhere.
    connection.Send(Head(200, content.size()) + content);
}
