// A real HTTP/1.1 server on 127.0.0.1 for download tests: serves a folder's files below a URL
// prefix, answers chosen names with faults, and records every request it receives.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// One request as the server received it.
struct THttpRequest {
    std::string Method;    // "GET", "POST", ...
    std::string Target;    // as sent, escapes included: "/Sumstone/update/versioninfo.ini"
    bool HadBody = false;  // a body was announced (Content-Length above 0, or Transfer-Encoding)
    std::vector<std::pair<std::string, std::string>> Headers;  // in order, as sent

    // True when a header of that name came, whatever its case.
    bool HasHeader(std::string_view name) const;
};

// The certificate (PEM, with any intermediates) and private key that an https server presents.
struct TTlsIdentity {
    std::string CertificateFile;
    std::string KeyFile;
};

// A certificate authority made for one test and a server certificate that it signed, as PEM
// files in `folder`. The server certificate names `server` alone: an IP address ("127.0.0.1") or
// a host name ("localhost"). Throws std::runtime_error when they cannot be made.
struct TTestCertificates {
    explicit TTestCertificates(const std::string& folder, const std::string& server = "127.0.0.1");
    std::string AuthorityFile;  // the authority's certificate: what a client is told to trust
    TTlsIdentity Server;
};

// Makes downloads trust the certificate authorities in `file` (through $SSL_CERT_FILE), or the
// system's store where `file` is null (linux/TrustedAuthorities.cpp, win/TrustedAuthorities.cpp).
void TrustAuthoritiesIn(const char* file);

// Usage:
//   TTestHttpServer server(fixtureFolder, "/Sumstone/update/");
//   server.FailWith("versioninfo.ini", 404);
//   DownloadToFile(server.Url("versioninfo.ini"), target);   // or host setting = server.Host()
//   EXPECT_EQ(server.Requests().size(), 1u);
// Every answer closes its connection and sets a cookie (so that a client which kept cookies
// would show them in its next request). A request whose target does not begin with the prefix,
// or names no regular file below the folder, gets 404; any method but GET and HEAD gets 405.
class TTestHttpServer {
  public:
    // Starts serving the files below folder `root` at URLs whose path begins with `prefix` (it
    // starts and ends with "/"), on a port of 127.0.0.1 that the system picks, in threads of its
    // own; over https with `tls` where given. Throws std::runtime_error when it cannot listen.
    explicit TTestHttpServer(std::string root, std::string prefix = "/",
                             std::optional<TTlsIdentity> tls = std::nullopt);
    // Stops serving; a stalled answer ends by closing its connection.
    ~TTestHttpServer();
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    int Port() const { return FPort; }
    // "127.0.0.1:<port>", or "https://127.0.0.1:<port>" over https: the form an update host takes.
    std::string Host() const;
    // "http://127.0.0.1:<port>" (or "https://...") + prefix + name, `name` as it stands.
    std::string Url(const std::string& name = "") const;

    // Fault modes. Each applies to one name below the prefix (unescaped, as the file is named
    // in the folder) and replaces what was set for that name before.
    // Answers `status` with a short text body.
    void FailWith(const std::string& name, int status);
    // Answers 302 with `location` (a URL, or a path on this server).
    void RedirectTo(const std::string& name, const std::string& location);
    // Announces the file's whole length but sends only its first half (a file under two bytes:
    // all of it, announced one byte longer), then closes the connection.
    void CutShort(const std::string& name);
    // Sends the headers of the file's answer, then nothing, until the client leaves or the
    // server stops (at most 30 seconds, then it closes the connection).
    void Stall(const std::string& name);
    // Announces the file's whole length, then sends it at `bytesPerSecond` (in pieces ten times
    // a second) until it is all sent, the client leaves or the server stops.
    void Trickle(const std::string& name, int bytesPerSecond);
    // Answers 200 with no length and a body that never ends (the file's bytes over and over, as
    // fast as the client takes them) until the client leaves or the server stops.
    void Endless(const std::string& name);
    // Takes every connection after the first `answered` and never answers it (over https, never
    // says a word of the handshake), until the client leaves or the server stops (at most 30
    // seconds). Holds until ClearFaults.
    void StallConnectionsAfter(int answered);
    // Answers with the bytes of the file at `path` (anywhere) as they are at each request.
    void ServeFileAt(const std::string& name, const std::string& path);
    // Serves every name normally again, and answers every connection.
    void ClearFaults();

    // The connections taken so far, answered or not.
    int Connections() const;

    // Every request received so far, in order of arrival.
    std::vector<THttpRequest> Requests() const;

  private:
    struct TFault {
        enum TKind { Status, Redirect, CutShort, Stall, Trickle, Endless, FileAt } Kind;
        int Code = 0;          // the status, or the rate of a trickle
        std::string Location;  // the redirect's, or the file's path
    };

    class TConnection;
    struct TSockets;
    void AcceptLoop();
    void Serve(TConnection& connection);
    void SetFault(const std::string& name, TFault fault);

    struct TTls;
    std::unique_ptr<TTls> FTls;  // set when serving https
    std::string FRoot;
    std::string FPrefix;
    int FPort = 0;
    // The listener, and the stop signal that wakes every waiting thread once the server stops.
    std::unique_ptr<TSockets> FSockets;
    mutable std::mutex FLock;
    std::map<std::string, TFault> FFaults;
    std::optional<int> FAnsweredConnections;  // StallConnectionsAfter
    int FConnectionCount = 0;
    std::vector<THttpRequest> FRequests;
    std::vector<std::thread> FConnections;
    std::thread FAcceptor;
};
