// Real Sumstone processes on a private X server, for the tests that only a display shows.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace xsession {

using namespace std::chrono_literals;

// A started program; killed and reaped when the object goes, whatever state it is in.
class TProgram {
  public:
    // Starts `argv[0]` with the test's environment, `overrides` replacing or adding variables,
    // as `user` where given (the superuser's tests, as another user). `keepFd` stays open in the
    // child; every other pipe end of the caller is its own business.
    TProgram(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& overrides, int keepFd = -1,
             std::optional<uid_t> user = std::nullopt) {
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
            if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0))
                _exit(126);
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

// What `command` writes to its standard output, run by the shell.
inline std::string Output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Output of xdotool `arguments` on `display`.
inline std::string XDoTool(const std::string& display, const std::string& arguments) {
    return Output("DISPLAY=" + display + " xdotool " + arguments + " 2>/dev/null");
}

// Waits until `done` holds or time runs out; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

}  // namespace xsession
