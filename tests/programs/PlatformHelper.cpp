// A program that the platform tests run as a real process: it publishes a window title, posts a
// quit request as another user, or, started with no arguments, reports how it was started.
#include "PublishRole.h"

#include <dirent.h>
#include <grp.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Started with no arguments (as ShellStart starts programs): writes "shell-start-report.txt" in
// the current folder, whole or not at all, with one "key value" line per fact.
int Report(int argc) {
    std::string fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || std::atoi(name.c_str()) == ::dirfd(dir)) continue;
            fds += " " + name;
        }
        ::closedir(dir);
    }
    char folder[4096] = {};
    if (::getcwd(folder, sizeof(folder)) == nullptr) return 1;
    {
        std::ofstream out("shell-start-report.txt.part");
        out << "argc " << argc << "\n"
            << "folder " << folder << "\n"
            << "pid " << ::getpid() << "\n"
            << "ppid " << ::getppid() << "\n"
            << "sid " << ::getsid(0) << "\n"
            << "fds" << fds << "\n";
        if (!out) return 1;
    }
    return std::rename("shell-start-report.txt.part", "shell-start-report.txt") == 0 ? 0 : 1;
}

// post-as <uid> <title>: becomes user `uid` (needs root), then posts a quit request for the
// title; prints whether it was handed over.
int PostAs(char** argv) {
    const uid_t uid = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
        Say("cannot become user");
        return 3;
    }
    Say(PostQuit(argv[3]) ? "posted 1" : "posted 0");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return Report(argc);
    const std::string role = argv[1];
    if (role == "publish" && argc >= 3) return Publish(argc, argv);
    if (role == "post-as" && argc == 4) return PostAs(argv);
    Say("usage: (no arguments) | publish <title> [modal] | post-as <uid> <title>");
    return 64;
}
