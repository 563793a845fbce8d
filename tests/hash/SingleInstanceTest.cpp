// One Sumstone at a time, with real processes: each test starts its own X server (Xvfb) and
// session folder, and tells the instances apart by the windows they show. A running instance
// shows the hash window, the only window of 340 x 340 titled "Sumstone"; a refused one shows
// its message box, also titled "Sumstone" but of another size, and never the hash window.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A started program; killed and reaped when the object goes, whatever state it is in.
class TProgram {
  public:
    // Starts `argv[0]` with the test's environment, `overrides` replacing or adding variables.
    // `keepFd` stays open in the child; every other pipe end of the caller is its own business.
    TProgram(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& overrides, int keepFd = -1) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable = *entry;
            if (!overrides.count(variable.substr(0, variable.find('='))))
                environment.push_back(variable);
        }
        for (const auto& [name, value] : overrides) environment.push_back(name + "=" + value);
        std::vector<char*> args, envp;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        for (const std::string& var : environment) envp.push_back(const_cast<char*>(var.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);

        FPid = fork();
        if (FPid == 0) {
            if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~TProgram() {
        if (FPid > 0 && !FStatus) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
    }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    pid_t Pid() const { return FPid; }

    // Returns the exit code, or 128 + signal; nothing when the program still runs after `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!FStatus) {
            int status = 0;
            const pid_t done = waitpid(FPid, &status, WNOHANG);
            if (done == FPid) {
                FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else if (std::chrono::steady_clock::now() > end) {
                return std::nullopt;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return FStatus;
    }

    bool Running() { return !Wait(0ms); }

  private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
};

// A private X server on the first free display. It must not reset when its last client leaves:
// a start that came just then would find no display.
class TXServer {
  public:
    TXServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        FServer = std::make_unique<TProgram>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]),
                                     "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"},
            std::map<std::string, std::string>{}, ready[1]);
        close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, 15000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) FDisplay = ":" + number;
    }

    // The display name, "" when the server did not come up.
    const std::string& Display() const { return FDisplay; }

  private:
    std::unique_ptr<TProgram> FServer;
    std::string FDisplay;
};

struct TShownWindow {
    pid_t Pid;
    int Width, Height;
    bool IsHashWindow() const { return Width == 340 && Height == 340; }
};

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FSession.isValid());
        ASSERT_FALSE(FX.Display().empty()) << "Xvfb did not start";
    }

    std::unique_ptr<TProgram> StartSumstone() {
        return std::make_unique<TProgram>(
            std::vector<std::string>{SUMSTONE_EXE},
            std::map<std::string, std::string>{{"DISPLAY", FX.Display()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_RUNTIME_DIR", FSession.path().toStdString()}});
    }

    // Output of xdotool on this test's display.
    std::string XDoTool(const std::string& arguments) {
        const std::string command =
            "DISPLAY=" + FX.Display() + " xdotool " + arguments + " 2>/dev/null";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
            pclose(pipe);
        }
        return output;
    }

    // The visible windows titled exactly `title`, by id.
    std::map<std::string, TShownWindow> Shown(const std::string& title = "Sumstone") {
        std::map<std::string, TShownWindow> shown;
        std::istringstream ids(XDoTool("search --onlyvisible --name '^" + title + "$'"));
        for (std::string id; ids >> id;) {
            TShownWindow window{};
            window.Pid = std::atoi(XDoTool("getwindowpid " + id).c_str());
            std::istringstream geometry(XDoTool("getwindowgeometry --shell " + id));
            for (std::string line; std::getline(geometry, line);) {
                if (line.rfind("WIDTH=", 0) == 0) window.Width = std::stoi(line.substr(6));
                if (line.rfind("HEIGHT=", 0) == 0) window.Height = std::stoi(line.substr(7));
            }
            shown[id] = window;
        }
        return shown;
    }

    // What `program` shows: its hash windows and its boxes.
    struct TShowing {
        int HashWindows = 0;
        int Boxes = 0;
        std::vector<std::string> BoxIds;
    };
    TShowing ShowingOf(const TProgram& program) {
        TShowing showing;
        for (const auto& [id, window] : Shown()) {
            if (window.Pid != program.Pid()) continue;
            if (window.IsHashWindow()) {
                ++showing.HashWindows;
            } else {
                ++showing.Boxes;
                showing.BoxIds.push_back(id);
            }
        }
        return showing;
    }

    // Waits until `done` holds or time runs out; returns whether it held.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    void ExpectRuns(TProgram& program) {
        ASSERT_TRUE(WaitUntil([&] { return ShowingOf(program).HashWindows == 1; }))
            << "no hash window from " << program.Pid();
        const TShowing showing = ShowingOf(program);
        EXPECT_EQ(showing.Boxes, 0);
        EXPECT_TRUE(program.Running());
    }

    void ExpectRefused(TProgram& program) {
        ASSERT_TRUE(WaitUntil([&] { return ShowingOf(program).Boxes == 1; }))
            << "no box from " << program.Pid();
        EXPECT_EQ(ShowingOf(program).HashWindows, 0);
        EXPECT_TRUE(program.Running()) << "the refused instance must wait for OK";
    }

    // Presses Enter in the box of the refused `program` and expects it to end at once.
    void Dismiss(TProgram& program) {
        const TShowing showing = ShowingOf(program);
        ASSERT_EQ(showing.BoxIds.size(), 1u);
        XDoTool("key --window " + showing.BoxIds[0] + " Return");
        EXPECT_EQ(program.Wait(), 0) << "the refused instance did not end after OK";
        EXPECT_EQ(ShowingOf(program).HashWindows, 0);
    }

    void End(TProgram& program) {
        kill(program.Pid(), SIGTERM);
        EXPECT_TRUE(program.Wait());
    }

  private:
    QTemporaryDir FSession;
    TXServer FX;
};

TEST_F(SingleInstanceTest, OfTwoStartsAtTheSameMomentExactlyOneRuns) {
    auto first = StartSumstone();
    auto second = StartSumstone();

    ASSERT_TRUE(WaitUntil([&] { return Shown().size() >= 2; })) << "fewer than two windows";
    std::this_thread::sleep_for(500ms);  // time for a wrong third window to show up
    const TShowing one = ShowingOf(*first);
    const TShowing two = ShowingOf(*second);
    EXPECT_EQ(one.HashWindows + two.HashWindows, 1);
    EXPECT_EQ(one.Boxes + two.Boxes, 1);
    EXPECT_EQ(Shown().size(), 2u);

    TProgram& refused = one.Boxes ? *first : *second;
    TProgram& running = one.Boxes ? *second : *first;
    Dismiss(refused);
    EXPECT_TRUE(running.Running());
    EXPECT_EQ(ShowingOf(running).HashWindows, 1);
}

TEST_F(SingleInstanceTest, AStartWhileOneRunsIsRefusedAndAStartAfterItEndedRuns) {
    auto first = StartSumstone();
    ExpectRuns(*first);
    EXPECT_TRUE(Shown("About").empty()) << "the About window must start hidden";

    auto second = StartSumstone();
    ExpectRefused(*second);
    Dismiss(*second);
    EXPECT_TRUE(first->Running());

    End(*first);
    auto third = StartSumstone();
    ExpectRuns(*third);
}

TEST_F(SingleInstanceTest, ARefusedInstanceKeepsTheNameTakenWhileItsBoxShows) {
    auto first = StartSumstone();
    ExpectRuns(*first);
    auto second = StartSumstone();
    ExpectRefused(*second);

    End(*first);
    auto third = StartSumstone();
    ExpectRefused(*third);

    Dismiss(*second);
    Dismiss(*third);
    auto fourth = StartSumstone();
    ExpectRuns(*fourth);
}

}  // namespace
