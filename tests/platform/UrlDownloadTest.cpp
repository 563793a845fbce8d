// URL download against a real HTTP server on 127.0.0.1, with its faults.
#include "platform/UrlDownload.h"

#include "support/ChildProcess.h"
#include "support/FileWriterCases.h"
#include "support/SmallFileSystem.h"
#include "support/TempFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A port on 127.0.0.1 where nobody listens.
int ClosedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

class UrlDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FTemp.Valid());
        fs::create_directory(FFolder / "served");
        fs::create_directory(FFolder / "target");
        // Binary content with every byte value, line breaks included, large enough to arrive
        // in many pieces.
        std::mt19937 random(1321);
        for (int i = 0; i < 300000; ++i) FPayload += static_cast<char>(random() & 0xFF);
        WriteAll(FFolder / "served" / "payload.bin", FPayload);
        FServer =
            std::make_unique<TTestHttpServer>((FFolder / "served").string(), "/Sumstone/update/");
        // The machine's proxy settings and certificate authorities are not the test's to follow.
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::unsetenv("SSL_CERT_FILE");
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        FServer.reset();
    }

    fs::path Target(const std::string& name = "payload.bin") const {
        return FFolder / "target" / name;
    }

    // Waits and a floor rate short enough for a fault to show in seconds; the programs' own
    // take half a minute.
    static TDownloadOptions Quick() {
        TDownloadOptions options;
        options.Pace.Connect = std::chrono::seconds(2);
        options.Pace.FloorBytesPerSecond = 1024;
        options.Pace.FloorWindow = std::chrono::seconds(2);
        return options;
    }

    TTempFolder FTemp{"sumstone-download"};
    const fs::path FFolder = FTemp.Path();
    std::string FPayload;
    std::unique_ptr<TTestHttpServer> FServer;
};

TEST_F(UrlDownloadTest, StoresWholeBodyOfOkAnswer) {
    ASSERT_EQ(DownloadToFile(FServer->Url("payload.bin"), Target()), TDownloadResult::Stored);
    EXPECT_EQ(ReadAll(Target()), FPayload);

    // Over an existing file, and from a name with a blank, which the URL carries escaped.
    WriteAll(FFolder / "served" / "Sumstone Updater", "updater\r\n");
    WriteAll(Target("Sumstone Updater"), "old updater");
    ASSERT_EQ(DownloadToFile(FServer->Url("Sumstone Updater"), Target("Sumstone Updater")),
              TDownloadResult::Stored);
    EXPECT_EQ(ReadAll(Target("Sumstone Updater")), "updater\r\n");
    EXPECT_EQ(NamesIn(FFolder / "target"),
              (std::set<std::string>{"payload.bin", "Sumstone Updater"}));
}

// A failed download leaves the old file and nothing beside it, and says what it met.
TEST_F(UrlDownloadTest, FailureLeavesOldFileAndNoTemporaryFileAndSaysWhy) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/payload.bin";
    using K = TFailureCause::TKind;
    const struct {
        const char* Name;
        std::function<void(TTestHttpServer&)> Fault;
        std::string Url;  // empty: the payload on the server
        K Kind;
        long Status = 0;                      // HttpStatus
        std::uint64_t Received = 0;           // CutShort
        std::chrono::milliseconds Waited{0};  // NoAnswer
    } cases[] = {
        {"404", [](TTestHttpServer& s) { s.FailWith("payload.bin", 404); }, "", K::HttpStatus, 404},
        {"500", [](TTestHttpServer& s) { s.FailWith("payload.bin", 500); }, "", K::HttpStatus, 500},
        {"missing on the server", nullptr, "missing.bin", K::HttpStatus, 404},
        {"body cut short", [](TTestHttpServer& s) { s.CutShort("payload.bin"); }, "", K::CutShort,
         0, 150000},
        {"stall after the headers", [](TTestHttpServer& s) { s.Stall("payload.bin"); }, "",
         K::NoAnswer, 0, 0, std::chrono::seconds(2)},
        {"redirect loop", [](TTestHttpServer& s) { s.RedirectTo("payload.bin", "payload.bin"); },
         "", K::Other},
        {"redirect to a local file",
         [](TTestHttpServer& s) { s.RedirectTo("payload.bin", "file:///etc/hostname"); }, "",
         K::Other},
        {"connection refused", nullptr, closed, K::ConnectionRefused},
        {"not http", nullptr, "ftp://127.0.0.1/payload.bin", K::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FServer->ClearFaults();
        if (c.Fault) c.Fault(*FServer);
        std::string url = c.Url.empty() ? FServer->Url("payload.bin") : c.Url;
        if (url.find("://") == std::string::npos) url = FServer->Url(url);
        WriteAll(Target(), "old contents");

        const auto start = std::chrono::steady_clock::now();
        const TDownloadOutcome outcome = DownloadWithCause(url, Target(), Quick());
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(outcome.Result, TDownloadResult::Failed);
        EXPECT_EQ(outcome.Cause.Kind, c.Kind);
        EXPECT_EQ(outcome.Cause.Status, c.Status);
        EXPECT_EQ(outcome.Cause.Received, c.Received);
        EXPECT_EQ(outcome.Cause.Waited, c.Waited);
        EXPECT_EQ(outcome.Cause.Words.empty(), c.Kind != K::Other) << outcome.Cause.Words;
        EXPECT_EQ(ReadAll(Target()), "old contents");
        EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
        // The shortened pace was kept: the defaults wait at least 30 s, the shortened ones 2 s,
        // and 20 s leave a loaded two-core machine ample room between them.
        EXPECT_LT(took, std::chrono::seconds(20));
    }
}

TEST_F(UrlDownloadTest, FollowsRedirect) {
    FServer->RedirectTo("moved.bin", "/Sumstone/update/payload.bin");
    ASSERT_EQ(DownloadToFile(FServer->Url("moved.bin"), Target()), TDownloadResult::Stored);
    EXPECT_EQ(ReadAll(Target()), FPayload);
    const auto requests = FServer->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target, "/Sumstone/update/moved.bin");
    EXPECT_EQ(requests[1].Target, "/Sumstone/update/payload.bin");
}

TEST_F(UrlDownloadTest, MissingTargetFolderFails) {
    const fs::path target = FFolder / "no-such-folder" / "payload.bin";
    EXPECT_EQ(DownloadToFile(FServer->Url("payload.bin"), target), TDownloadResult::NotStored);
    EXPECT_FALSE(fs::exists(target.parent_path()));
}

// A listed file's download meets the file writer's cases as the user who runs the updater; a
// file it may not write fails the download before anything is fetched over it.
TEST_F(UrlDownloadTest, StoresOnlyWhatTheUserMayWrite) {
    const std::string url = FServer->Url("payload.bin");
    RunFileWriterCases(
        {[&url](const std::string& target) {
             return TWriteOutcome{DownloadToFile(url, target) == TDownloadResult::Stored, {}};
         },
         FPayload, false});
}

TEST_F(UrlDownloadTest, ExecutableTargetStaysExecutable) {
    WriteAll(Target(), "old program");
    fs::permissions(Target(), fs::perms(0750), fs::perm_options::replace);
    ASSERT_EQ(DownloadToFile(FServer->Url("payload.bin"), Target()), TDownloadResult::Stored);
    EXPECT_EQ(ReadAll(Target()), FPayload);
    EXPECT_EQ(fs::status(Target()).permissions(), fs::perms(0750));
}

// Each answer sets a cookie, redirects included; nothing but bare GETs may come back.
TEST_F(UrlDownloadTest, SendsOnlyPlainGets) {
    FServer->RedirectTo("moved.bin", FServer->Url("payload.bin"));
    FServer->FailWith("broken.bin", 500);
    EXPECT_EQ(DownloadToFile(FServer->Url("payload.bin"), Target()), TDownloadResult::Stored);
    EXPECT_EQ(DownloadToFile(FServer->Url("moved.bin"), Target()), TDownloadResult::Stored);
    EXPECT_EQ(DownloadToFile(FServer->Url("broken.bin"), Target()), TDownloadResult::Failed);

    const auto requests = FServer->Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const THttpRequest& request : requests) {
        SCOPED_TRACE(request.Target);
        EXPECT_EQ(request.Method, "GET");
        EXPECT_FALSE(request.HadBody);
        EXPECT_FALSE(request.HasHeader("Cookie"));
    }
}

TEST_F(UrlDownloadTest, BodyPastTheLimitIsCutOffAndReplacesNothing) {
    WriteAll(FFolder / "served" / "endless.bin", FPayload.substr(0, 4096));
    FServer->Endless("endless.bin");
    const struct {
        const char* Name;
        std::string Served;
        std::uint64_t Limit;
        bool Stored;
    } cases[] = {
        {"announced length past the limit", "payload.bin", 64 * 1024, false},
        // No length is announced and the body never ends: only the limit stops it.
        {"endless body", "endless.bin", 64 * 1024, false},
        {"body of exactly the limit", "payload.bin", 300000, true},
        {"body one byte past the limit", "payload.bin", 299999, false},
    };
    // Unless a caller says otherwise, no body may pass the largest size.
    EXPECT_EQ(TDownloadOptions().MaxBytes, LargestDownloadSize);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(Target(), "old contents");
        TDownloadOptions options = Quick();
        options.MaxBytes = c.Limit;
        EXPECT_EQ(DownloadToFile(FServer->Url(c.Served), Target(), options),
                  c.Stored ? TDownloadResult::Stored : TDownloadResult::TooLarge);
        EXPECT_TRUE(ReadAll(Target()) == (c.Stored ? FPayload : "old contents"));
        EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
    }
}

// A slow server ends a fetch at the floor rate; one just above it, at the longest time a fetch
// may take.
TEST_F(UrlDownloadTest, SlowTransferEndsAtTheFloorRateOrTheLongestTime) {
    const struct {
        const char* Name;
        int SentPerSecond;
        std::chrono::milliseconds Longest;
        TDownloadResult Result;
    } cases[] = {
        // 20 000 bytes at 200 a second would take 100 s.
        {"below the floor", 200, std::chrono::minutes(5), TDownloadResult::Failed},
        // Slow, yet above the floor: it may take its time, up to the longest.
        {"above the floor", 4000, std::chrono::minutes(5), TDownloadResult::Stored},
        {"above the floor, past the longest time", 2000, std::chrono::seconds(3),
         TDownloadResult::TooLong},
    };
    const std::string body = FPayload.substr(0, 20000);
    WriteAll(FFolder / "served" / "slow.bin", body);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FServer->Trickle("slow.bin", c.SentPerSecond);
        WriteAll(Target(), "old contents");
        TDownloadOptions options = Quick();
        options.Pace.Longest = c.Longest;

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DownloadToFile(FServer->Url("slow.bin"), Target(), options), c.Result);
        const auto took = std::chrono::steady_clock::now() - start;

        const bool stored = c.Result == TDownloadResult::Stored;
        EXPECT_TRUE(ReadAll(Target()) == (stored ? body : "old contents"));
        EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
        // Ended by the floor's 2 s window or the 3 s bound, far from the 10 s and 100 s the
        // whole body would take.
        if (!stored) {
            EXPECT_LT(took, std::chrono::seconds(9));
        }
    }
}

// A stop ends a download that the server holds (its own waits are the programs' half minute),
// and the old file stays whole; a stop requested before the download asks nothing of the server.
TEST_F(UrlDownloadTest, StopEndsTheDownloadAndKeepsTheOldFile) {
    const struct {
        const char* Name;
        std::function<void(TTestHttpServer&)> Hold;
    } cases[] = {
        {"server sends nothing", [](TTestHttpServer& s) { s.Stall("payload.bin"); }},
        {"server sends slowly", [](TTestHttpServer& s) { s.Trickle("payload.bin", 4096); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Hold(*FServer);
        WriteAll(Target(), "old contents");
        std::stop_source stop;
        TDownloadOptions options;
        options.Stop = stop.get_token();
        const size_t asked = FServer->Requests().size();
        std::jthread stopper([&] {
            while (FServer->Requests().size() == asked)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop.request_stop();
        });

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DownloadToFile(FServer->Url("payload.bin"), Target(), options),
                  TDownloadResult::Failed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(ReadAll(Target()), "old contents");
        EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
    }

    FServer->ClearFaults();
    std::stop_source stopped;
    stopped.request_stop();
    TDownloadOptions options;
    options.Stop = stopped.get_token();
    const size_t asked = FServer->Requests().size();
    EXPECT_EQ(DownloadToFile(FServer->Url("payload.bin"), Target(), options),
              TDownloadResult::Failed);
    EXPECT_EQ(FServer->Requests().size(), asked);
    EXPECT_EQ(ReadAll(Target()), "old contents");
}

// Names whose bytes a URL cannot all carry reach the server escaped, and the rest as they stand.
TEST_F(UrlDownloadTest, UrlCarriesEscapesOnlyWhereNeeded) {
    const struct {
        std::string Name;    // as the URL is given
        std::string Sent;    // as the request carries it
        std::string Served;  // the file the server finds for it
    } cases[] = {
        {"docs/read me.txt", "docs/read%20me.txt", "docs/read me.txt"},
        {"a,b;c=d&e!f$g'h(i)j*k:l@m~n+o", "a,b;c=d&e!f$g'h(i)j*k:l@m~n+o",
         "a,b;c=d&e!f$g'h(i)j*k:l@m~n+o"},
        {"\"<>^`{|}[]", "%22%3C%3E%5E%60%7B%7C%7D%5B%5D", "\"<>^`{|}[]"},
        {"tab\there\x7F", "tab%09here%7F", "tab\there\x7F"},
        {"caf\xC3\xA9.txt", "caf%C3%A9.txt", "caf\xC3\xA9.txt"},
        // An escape the name already holds is sent as it is.
        {"100%25.txt", "100%25.txt", "100%.txt"},
    };
    fs::create_directory(FFolder / "served" / "docs");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(FFolder / "served" / c.Served, c.Served);
        const size_t before = FServer->Requests().size();
        ASSERT_EQ(DownloadToFile(FServer->Url(c.Name), Target(), Quick()), TDownloadResult::Stored);
        EXPECT_EQ(ReadAll(Target()), c.Served);
        const auto requests = FServer->Requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().Target, "/Sumstone/update/" + c.Sent);
    }
}

// A certificate is refused, with its reason, when no trusted authority signed it or it names
// another host.
TEST_F(UrlDownloadTest, HttpsTrustsOnlyKnownAuthoritiesAndNeverFallsBackToHttp) {
    TTestCertificates certificates(FFolder.string());
    TTestHttpServer secure((FFolder / "served").string(), "/Sumstone/update/", certificates.Server);
    ASSERT_EQ(secure.Url("payload.bin").rfind("https://127.0.0.1:", 0), 0u);
    secure.RedirectTo("to-http.bin", FServer->Url("payload.bin"));
    secure.RedirectTo("to-https.bin", "/Sumstone/update/payload.bin");
    // The certificate names 127.0.0.1 alone.
    const std::string byName =
        "https://localhost:" + std::to_string(secure.Port()) + "/Sumstone/update/payload.bin";
    const struct {
        const char* Name;
        const char* Authorities;  // $SSL_CERT_FILE; null: the system's store
        std::string Url;
        TDownloadResult Result;
    } cases[] = {
        {"authority given", certificates.AuthorityFile.c_str(), secure.Url("payload.bin"),
         TDownloadResult::Stored},
        {"authority unknown to the system", nullptr, secure.Url("payload.bin"),
         TDownloadResult::UntrustedCertificate},
        {"certificate for another host", certificates.AuthorityFile.c_str(), byName,
         TDownloadResult::CertificateForOtherHost},
        {"redirect within https", certificates.AuthorityFile.c_str(), secure.Url("to-https.bin"),
         TDownloadResult::Stored},
        {"redirect from https to http", certificates.AuthorityFile.c_str(),
         secure.Url("to-http.bin"), TDownloadResult::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TrustAuthoritiesIn(c.Authorities);
        WriteAll(Target(), "old contents");
        EXPECT_EQ(DownloadToFile(c.Url, Target(), Quick()), c.Result);
        const bool stored = c.Result == TDownloadResult::Stored;
        EXPECT_TRUE(ReadAll(Target()) == (stored ? FPayload : "old contents"));
        EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
    }
    EXPECT_TRUE(FServer->Requests().empty()) << "the plain server was asked";
}

// A refused certificate is told apart by a second handshake with the server; a stop ends that
// one too, where the server takes the connection and never answers, long before its half-minute
// wait, and the old file stays whole.
TEST_F(UrlDownloadTest, StopEndsTheSecondHandshakeOfARefusedCertificate) {
    TTestCertificates certificates(FFolder.string());
    TTestHttpServer secure((FFolder / "served").string(), "/Sumstone/update/", certificates.Server);
    secure.StallConnectionsAfter(1);
    TrustAuthoritiesIn(nullptr);  // the system knows no test authority: the first is refused
    WriteAll(Target(), "old contents");
    std::stop_source stop;
    TDownloadOptions options;  // the programs' own waits
    options.Stop = stop.get_token();
    std::chrono::steady_clock::time_point stopped;
    std::jthread stopper([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (secure.Connections() < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stopped = std::chrono::steady_clock::now();
        stop.request_stop();
    });

    const TDownloadOutcome outcome =
        DownloadWithCause(secure.Url("payload.bin"), Target(), options);
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_EQ(secure.Connections(), 2) << "the second handshake never began";
    EXPECT_EQ(outcome.Result, TDownloadResult::Failed);
    EXPECT_EQ(outcome.Cause.Kind, TFailureCause::None);
    EXPECT_LT(ended - stopped, std::chrono::seconds(1));
    EXPECT_EQ(ReadAll(Target()), "old contents");
    EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
}

// Sees the body as the download hands it over, and accepts it when it is `expected` (or, with
// none given, always).
class TRecordingCheck : public TDownloadCheck {
  public:
    explicit TRecordingCheck(std::optional<std::string> expected = std::nullopt)
        : FExpected(std::move(expected)) {}
    void Take(std::string_view bytes) override {
        Taken += bytes.size();
        FBody.append(bytes);
    }
    bool Accept() override { return !FExpected || FBody == *FExpected; }
    std::uint64_t Taken = 0;

  private:
    std::optional<std::string> FExpected;
    std::string FBody;
};

TEST_F(UrlDownloadTest, CheckedBodyReplacesTheFileOnlyWhenAccepted) {
    for (const bool matches : {true, false}) {
        SCOPED_TRACE(matches ? "accepted" : "refused");
        WriteAll(Target(), "old contents");
        TRecordingCheck check(matches ? FPayload : FPayload.substr(1));
        TDownloadOptions options = Quick();
        options.Check = &check;
        EXPECT_EQ(DownloadToFile(FServer->Url("payload.bin"), Target(), options),
                  matches ? TDownloadResult::Stored : TDownloadResult::Refused);
        EXPECT_TRUE(ReadAll(Target()) == (matches ? FPayload : "old contents"));
        EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
    }
}

// However much a server sends, a download leaves the kept free space where it stores, and gives
// up at once where the server announces more than fits.
TEST_F(UrlDownloadTest, DownloadLeavesTheKeptFreeSpace) {
    constexpr std::uint64_t Room = 8 << 20;  // what the small file system holds above the kept
    TSmallFileSystem small(FFolder / "small", KeptFreeSpace + Room);
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Problem;
    WriteAll(FFolder / "served" / "endless.bin", FPayload.substr(0, 4096));
    FServer->Endless("endless.bin");
    WriteAll(FFolder / "served" / "large.bin", std::string(2 * Room, 'x'));
    const fs::path target = FFolder / "small" / "payload.bin";
    const struct {
        const char* Name;
        std::string Served;
        TDownloadResult Result;
        std::uint64_t MostTaken;  // the most bytes the download may take before it gives up
    } cases[] = {
        {"a file that fits", "payload.bin", TDownloadResult::Stored, FPayload.size()},
        {"endless body", "endless.bin", TDownloadResult::NoRoom, Room},
        {"announced length past the room", "large.bin", TDownloadResult::NoRoom, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(target, "old contents");
        TRecordingCheck check;
        // The programs' own pace: the server may take its time to start on a large file.
        TDownloadOptions options;
        options.Check = &check;
        EXPECT_EQ(DownloadToFile(FServer->Url(c.Served), target.string(), options), c.Result);
        EXPECT_LE(check.Taken, c.MostTaken);
        const bool stored = c.Result == TDownloadResult::Stored;
        EXPECT_TRUE(ReadAll(target) == (stored ? FPayload : "old contents"));
        EXPECT_EQ(NamesIn(FFolder / "small"), std::set<std::string>{"payload.bin"});
        EXPECT_GE(small.Free(), KeptFreeSpace);
    }
}

// Where the folder takes no new file but the file may be written, an unchecked download writes it
// in place; a checked one fails before anything is fetched, since a body that its check refused
// would already have overwritten the old file. Runs as an unprivileged user, as users meet it.
TEST_F(UrlDownloadTest, CheckedDownloadNeverWritesInPlace) {
    constexpr uid_t nobody = 65534;
    const fs::path locked = FFolder / "locked";  // root's, so the user may create nothing here
    fs::create_directory(locked);
    fs::permissions(FFolder, fs::perms(0755), fs::perm_options::replace);
    const fs::path target = locked / "payload.bin";
    const std::string url = FServer->Url("payload.bin");
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        WriteAll(target, "old contents");
        ASSERT_EQ(::chown(target.c_str(), nobody, nobody), 0);
        const size_t before = FServer->Requests().size();

        TChildProcess child([&](TChildProcess&) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return 10;
            TRecordingCheck check;  // takes every body: only the writing can fail
            TDownloadOptions options = Quick();
            if (checked) options.Check = &check;
            return DownloadToFile(url, target.string(), options) == TDownloadResult::Stored ? 1 : 0;
        });
        EXPECT_EQ(child.Wait(), checked ? 0 : 1);

        EXPECT_TRUE(ReadAll(target) == (checked ? "old contents" : FPayload));
        EXPECT_EQ(FServer->Requests().size(), before + (checked ? 0 : 1));
        EXPECT_EQ(NamesIn(locked), std::set<std::string>{"payload.bin"});
    }
}

}  // namespace
