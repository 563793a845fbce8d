// A program that the Windows platform tests run as a real process: it publishes a window title,
// holds a named mutex or a file open for writing until told to end, or, started with no
// arguments, reports how it was started.
#include "PublishRole.h"
#include "platform/NamedMutex.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Blocks until the test writes a line or closes our input.
void AwaitEnd() {
    std::string line;
    std::getline(std::cin, line);
}

// Started with no arguments (as ShellStart starts programs): writes "shell-start-report.txt" in
// the current folder, whole or not at all, with one "key value" line per fact.
int Report(int argc) {
    char folder[MAX_PATH * 4] = {};
    if (::GetCurrentDirectoryA(sizeof folder, folder) == 0) return 1;
    {
        std::ofstream out("shell-start-report.txt.part", std::ios::binary);
        out << "argc " << argc << "\n"
            << "folder " << folder << "\n"
            << "pid " << ::GetCurrentProcessId() << "\n";
        if (!out) return 1;
    }
    return ::MoveFileExA("shell-start-report.txt.part", "shell-start-report.txt",
                         MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}

// hold-mutex <name> <folder>: takes the name, says how, and holds it until told to end.
int HoldMutex(char** argv) {
    const TNamedMutex mutex(argv[2], argv[3]);
    Say(mutex.Outcome() == TNamedMutex::Created         ? "created"
        : mutex.Outcome() == TNamedMutex::AlreadyExists ? "exists"
                                                        : "failed");
    AwaitEnd();
    return 0;
}

// hold-write <path>: opens the file for writing, sharing it with readers and writers as an
// editor does, and holds it until told to end.
int HoldWrite(char** argv) {
    const HANDLE file = ::CreateFileA(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Say(file == INVALID_HANDLE_VALUE ? "failed" : "holding");
    AwaitEnd();
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return Report(argc);
    const std::string role = argv[1];
    if (role == "publish" && argc >= 3) return Publish(argc, argv);
    if (role == "hold-mutex" && argc == 4) return HoldMutex(argv);
    if (role == "hold-write" && argc == 3) return HoldWrite(argv);
    if (role == "wait") {
        Say("waiting");
        AwaitEnd();
        return 0;
    }
    Say("usage: (no arguments) | publish <title> [modal] | hold-mutex <name> <folder> | "
        "hold-write <path> | wait");
    return 64;
}
