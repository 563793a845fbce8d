// Downloads through curl over Windows' sockets, against a small HTTP server of the test's own on
// 127.0.0.1: the whole body stored, and each fault a server can make told apart as on Linux.
#include "platform/UrlDownload.h"

#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Answers one request per connection, by the path asked for; any other path gets 404.
class TLocalServer {
  public:
    // What the server does for a path: `Answer` is sent as it stands; with `HoldOpen` the
    // connection then stays open, sending nothing, until the server stops.
    struct TReply {
        // Holds the raw bytes of status line, headers and body. Nothing checks them for
        // consistency, so a reply can promise more in Content-Length than it delivers, as /short
        // does with 100 against 10.
        std::string Answer;
        bool HoldOpen = false;
    };

    // Binds with port 0, so the system picks a free port, and getsockname reads back which one. If
    // any of the three calls fails, no thread starts and FPort stays 0, so a test must check
    // Port() before using the server.
    explicit TLocalServer(std::map<std::string, TReply> replies) : FReplies(std::move(replies)) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        FListener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::listen(FListener, 8) != 0)
            return;
        FPort = ntohs(address.sin_port);
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }
    // The order matters. The flag releases held connections, and closing the listener makes accept
    // fail. The acceptor is joined before FConnections is walked, because it is the thread that
    // appends there.
    ~TLocalServer() {
        FStopping = true;
        ::closesocket(FListener);  // ends the accept
        if (FAcceptor.joinable()) FAcceptor.join();
        for (std::thread& connection : FConnections) connection.join();
    }

    int Port() const { return FPort; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + path;
    }

  private:
    void AcceptLoop() {
        for (;;) {
            const SOCKET connection = ::accept(FListener, nullptr, nullptr);
            if (connection == INVALID_SOCKET) return;
            // A thread per connection keeps a held-open reply from blocking the next accept. The
            // socket is captured by value, since the loop variable is gone after this pass.
            FConnections.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(SOCKET connection) {
        std::string request;
        char buffer[1024];
        // TCP may deliver the request in pieces, so reading goes on until the blank line that ends
        // the headers. A close or an error ends it early, and what has arrived is parsed as it is.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, got);
        }
        // For "GET /file HTTP/1.1" start is 4 and the next space is at 9, so five characters,
        // "/file", are taken. With no space at all, npos + 1 wraps to 0 and the whole text becomes
        // the path.
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        const auto reply = FReplies.find(path);
        const TReply answer = reply != FReplies.end()
                                  ? reply->second
                                  : TReply{
                                        "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n"
                                        "Connection: close\r\n\r\nnot found"};
        ::send(connection, answer.Answer.data(), static_cast<int>(answer.Answer.size()), 0);
        while (answer.HoldOpen && !FStopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::shutdown(connection, SD_BOTH);
        ::closesocket(connection);
    }

    // Filled before the threads start and only read afterwards, so the connection threads share it
    // without a lock.
    std::map<std::string, TReply> FReplies;
    SOCKET FListener = INVALID_SOCKET;
    int FPort = 0;
    // Atomic because the destructor sets it while connection threads poll it.
    std::atomic<bool> FStopping{false};
    std::thread FAcceptor;
    std::vector<std::thread> FConnections;
};

// Builds a complete reply whose Content-Length matches the body: "abc" gives 3.
std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A port of 127.0.0.1 that nothing listens at: one the system just handed out and took back.
int ClosedPort() {
    // Winsock is started here too, so the function does not depend on a TLocalServer existing.
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(probe);
    return ntohs(address.sin_port);
}

TEST(Win32DownloadTest, TheWholeBodyIsStoredAndEachFaultLeavesTheOldFile) {
    const std::string body(100'000, 'x');
    TLocalServer server({
        {"/file", {Ok(body)}},
        {"/moved",
         {"HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Length: 0\r\n"
          "Connection: close\r\n\r\n"}},
        {"/short",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n"
          "0123456789"}},
        {"/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", true}},
        {"/large", {Ok(std::string(1000, 'y'))}},
    });
    // Without a port there is no server, and every case below would fail for the wrong reason.
    ASSERT_NE(server.Port(), 0);
    TTempFolder folder;
    const std::string target = folder.PathOf("fetched.bin");

    // /moved answers with a redirect to /file, so both paths must end with the same body, the
    // second after another request.
    for (const char* path : {"/file", "/moved"}) {
        SCOPED_TRACE(path);
        WriteBytes(target, "old");
        const TDownloadOutcome outcome = DownloadWithCause(server.Url(path), target);
        EXPECT_EQ(outcome.Result, TDownloadResult::Stored);
        EXPECT_EQ(ReadBytes(target), body);
    }

    // The limit of 500 lies below the 1000 bytes of /large but above the lengths the other replies
    // declare (9, 100 and 10), so only /large can exceed it.
    TDownloadOptions quick;
    quick.Pace.Connect = std::chrono::seconds(5);
    quick.Pace.FloorWindow = std::chrono::seconds(1);
    quick.MaxBytes = 500;
    // The server already holds its own port while this table is built, so ClosedPort() cannot
    // return that one.
    const struct {
        const char* Name;
        std::string Url;
        TDownloadResult Result;
        TFailureCause::TKind Cause;
    } cases[] = {
        {"404", server.Url("/missing"), TDownloadResult::Failed, TFailureCause::HttpStatus},
        {"cut short", server.Url("/short"), TDownloadResult::Failed, TFailureCause::CutShort},
        {"stall", server.Url("/stall"), TDownloadResult::Failed, TFailureCause::NoAnswer},
        {"past the limit", server.Url("/large"), TDownloadResult::TooLarge, TFailureCause::None},
        {"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/file",
         TDownloadResult::Failed, TFailureCause::ConnectionRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written afresh for each case, so a file damaged by one case cannot affect the check in
        // the next.
        WriteBytes(target, "old");
        const TDownloadOutcome outcome = DownloadWithCause(c.Url, target, quick);
        EXPECT_EQ(outcome.Result, c.Result);
        EXPECT_EQ(outcome.Cause.Kind, c.Cause);
        if (c.Cause == TFailureCause::HttpStatus) {
            EXPECT_EQ(outcome.Cause.Status, 404);
        }
        // /short sends ten digits of the 100 bytes it promises, hence 10 received.
        if (c.Cause == TFailureCause::CutShort) {
            EXPECT_EQ(outcome.Cause.Received, 10u);
        }
        EXPECT_EQ(ReadBytes(target), "old");
    }
    // Nothing of ours is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A folder that does not exist takes no file: the download fails before it asks for anything.
TEST(Win32DownloadTest, AMissingFolderIsNotStored) {
    // The server would answer /file properly, so the missing folder is the only obstacle.
    TLocalServer server({{"/file", {Ok("abc")}}});
    TTempFolder folder;
    EXPECT_EQ(DownloadToFile(server.Url("/file"), folder.PathOf("missing\\fetched.bin")),
              TDownloadResult::NotStored);
}

}  // namespace
