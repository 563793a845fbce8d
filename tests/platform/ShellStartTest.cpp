// Shell start: a real program is started detached, bare, in the caller's folder.
#include "platform/ShellStart.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class ShellStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FTemp.Valid());
        FOldFolder = fs::current_path();
    }
    void TearDown() override { fs::current_path(FOldFolder); }

    TTempFolder FTemp{"sumstone-shellstart"};
    const fs::path FFolder = FTemp.Path();
    fs::path FOldFolder;
};

// Waits for the helper's report in `folder` and returns its "key value" lines; empty on time-out.
std::map<std::string, std::string> WaitForReport(const fs::path& folder) {
    const fs::path file = folder / "shell-start-report.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::map<std::string, std::string> report;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = line.find(' ');
        report[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return report;
}

TEST_F(ShellStartTest, StartsProgramDetachedBareInCurrentFolder) {
    fs::current_path(FFolder);
    // What a caller may hold that must not leak into the program: a locked file and a socket,
    // both opened without close-on-exec.
    const int lockFile = ::open((FFolder / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lockFile, 0);
    ASSERT_EQ(::flock(lockFile, LOCK_EX), 0);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);

    ASSERT_TRUE(ShellStart(PLATFORM_PROCESS_HELPER));
    auto report = WaitForReport(FFolder);
    ::close(lockFile);
    ::close(sockets[0]);
    ::close(sockets[1]);

    ASSERT_FALSE(report.empty()) << "the program did not start";
    EXPECT_EQ(report["argc"], "1");
    EXPECT_EQ(fs::path(report["folder"]), fs::canonical(FFolder));
    EXPECT_NE(report["ppid"], std::to_string(::getpid())) << "the program is our child";
    EXPECT_NE(report["sid"], std::to_string(::getsid(0))) << "the program shares our session";
    // Only the standard streams come through; none of the caller's other descriptors.
    std::istringstream fds(report["fds"]);
    int fd;
    while (fds >> fd) EXPECT_LE(fd, 2) << "descriptor " << fd << " was inherited";
    // Not our child: nothing of it is left for us to reap, now or later.
    const pid_t pid = std::stoi(report["pid"]);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ShellStartTest, UnstartablePathGivesFalse) {
    const fs::path plain = FFolder / "notes.txt";
    std::ofstream(plain) << "not a program\n";
    fs::permissions(plain, fs::perms(0644), fs::perm_options::replace);
    const fs::path noImage = FFolder / "no-image";
    std::ofstream(noImage) << "\x01\x02\x03";
    fs::permissions(noImage, fs::perms(0755), fs::perm_options::replace);

    const std::string cases[] = {
        "",
        (FFolder / "missing").string(),
        FFolder.string(),  // a folder
        plain.string(),    // not executable
        noImage.string(),  // executable bit, but no program image
    };
    for (const std::string& path : cases) EXPECT_FALSE(ShellStart(path)) << path;
}

}  // namespace
