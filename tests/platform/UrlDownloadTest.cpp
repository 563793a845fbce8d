// URL download against a real HTTP server on 127.0.0.1, with its faults.
#include "UrlDownload.h"

#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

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
        char pattern[] = "/tmp/sumstone-download-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FFolder = pattern;
        fs::create_directory(FFolder / "served");
        fs::create_directory(FFolder / "target");
        // Binary content with every byte value, line breaks included, large enough to arrive
        // in many pieces.
        std::mt19937 random(1321);
        for (int i = 0; i < 300000; ++i) FPayload += static_cast<char>(random() & 0xFF);
        WriteAll(FFolder / "served" / "payload.bin", FPayload);
        FServer =
            std::make_unique<TTestHttpServer>((FFolder / "served").string(), "/Sumstone/update/");
        // The machine's proxy settings are not the test's to follow.
        ::setenv("no_proxy", "127.0.0.1", 1);
        SetDownloadTimeouts({std::chrono::seconds(2), std::chrono::seconds(1)});
    }
    void TearDown() override {
        SetDownloadTimeouts({});
        FServer.reset();
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }

    fs::path Target(const std::string& name = "payload.bin") const {
        return FFolder / "target" / name;
    }

    fs::path FFolder;
    std::string FPayload;
    std::unique_ptr<TTestHttpServer> FServer;
};

TEST_F(UrlDownloadTest, StoresWholeBodyOfOkAnswer) {
    ASSERT_TRUE(DownloadToFile(FServer->Url("payload.bin"), Target()));
    EXPECT_EQ(ReadAll(Target()), FPayload);

    // Over an existing file, and from a name with a blank, which the URL carries escaped.
    WriteAll(FFolder / "served" / "Sumstone Updater", "updater\r\n");
    WriteAll(Target("Sumstone Updater"), "old updater");
    ASSERT_TRUE(DownloadToFile(FServer->Url("Sumstone Updater"), Target("Sumstone Updater")));
    EXPECT_EQ(ReadAll(Target("Sumstone Updater")), "updater\r\n");
    EXPECT_EQ(NamesIn(FFolder / "target"),
              (std::set<std::string>{"payload.bin", "Sumstone Updater"}));
}

TEST_F(UrlDownloadTest, FailureLeavesOldFileAndNoTemporaryFile) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/payload.bin";
    const struct {
        const char* Name;
        std::function<void(TTestHttpServer&)> Fault;
        std::string Url;  // empty: the payload on the server
    } cases[] = {
        {"404", [](TTestHttpServer& s) { s.FailWith("payload.bin", 404); }, ""},
        {"500", [](TTestHttpServer& s) { s.FailWith("payload.bin", 500); }, ""},
        {"missing on the server", nullptr, "missing.bin"},
        {"body cut short", [](TTestHttpServer& s) { s.CutShort("payload.bin"); }, ""},
        {"stall after the headers", [](TTestHttpServer& s) { s.Stall("payload.bin"); }, ""},
        {"redirect loop", [](TTestHttpServer& s) { s.RedirectTo("payload.bin", "payload.bin"); },
         ""},
        {"redirect to a local file",
         [](TTestHttpServer& s) { s.RedirectTo("payload.bin", "file:///etc/hostname"); }, ""},
        {"connection refused", nullptr, closed},
        {"not http", nullptr, "ftp://127.0.0.1/payload.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FServer->ClearFaults();
        if (c.Fault) c.Fault(*FServer);
        std::string url = c.Url.empty() ? FServer->Url("payload.bin") : c.Url;
        if (url.find("://") == std::string::npos) url = FServer->Url(url);
        WriteAll(Target(), "old contents");

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DownloadToFile(url, Target()));
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(ReadAll(Target()), "old contents");
        EXPECT_EQ(NamesIn(FFolder / "target"), std::set<std::string>{"payload.bin"});
        // The shortened time-outs hold (the defaults would take a minute).
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

TEST_F(UrlDownloadTest, FollowsRedirect) {
    FServer->RedirectTo("moved.bin", "/Sumstone/update/payload.bin");
    ASSERT_TRUE(DownloadToFile(FServer->Url("moved.bin"), Target()));
    EXPECT_EQ(ReadAll(Target()), FPayload);
    const auto requests = FServer->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target, "/Sumstone/update/moved.bin");
    EXPECT_EQ(requests[1].Target, "/Sumstone/update/payload.bin");
}

TEST_F(UrlDownloadTest, MissingTargetFolderFails) {
    const fs::path target = FFolder / "no-such-folder" / "payload.bin";
    EXPECT_FALSE(DownloadToFile(FServer->Url("payload.bin"), target));
    EXPECT_FALSE(fs::exists(target.parent_path()));
}

TEST_F(UrlDownloadTest, ExecutableTargetStaysExecutable) {
    WriteAll(Target(), "old program");
    fs::permissions(Target(), fs::perms(0750), fs::perm_options::replace);
    ASSERT_TRUE(DownloadToFile(FServer->Url("payload.bin"), Target()));
    EXPECT_EQ(ReadAll(Target()), FPayload);
    EXPECT_EQ(fs::status(Target()).permissions(), fs::perms(0750));
}

// Each answer sets a cookie, redirects included; nothing but bare GETs may come back.
TEST_F(UrlDownloadTest, SendsOnlyPlainGets) {
    FServer->RedirectTo("moved.bin", FServer->Url("payload.bin"));
    FServer->FailWith("broken.bin", 500);
    EXPECT_TRUE(DownloadToFile(FServer->Url("payload.bin"), Target()));
    EXPECT_TRUE(DownloadToFile(FServer->Url("moved.bin"), Target()));
    EXPECT_FALSE(DownloadToFile(FServer->Url("broken.bin"), Target()));

    const auto requests = FServer->Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const THttpRequest& request : requests) {
        SCOPED_TRACE(request.Target);
        EXPECT_EQ(request.Method, "GET");
        EXPECT_FALSE(request.HadBody);
        EXPECT_FALSE(request.HasHeader("Cookie"));
    }
}

}  // namespace
