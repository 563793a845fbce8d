// A real second process for the Windows tests: a program started with pipes to its input and
// output, so a test can wait for what it says and tell it when to end.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// The program is killed when the object goes, whatever state it is in.
class TWindowsChild {
  public:
    // Starts `program` with `arguments`, each quoted for the command line.
    TWindowsChild(const std::string& program, const std::vector<std::string>& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childOut = nullptr;
        HANDLE childIn = nullptr;
        if (!::CreatePipe(&FOutput, &childOut, &inherit, 0) ||
            !::CreatePipe(&childIn, &FInput, &inherit, 0))
            return;
        ::SetHandleInformation(FOutput, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(FInput, HANDLE_FLAG_INHERIT, 0);
        std::string line = Quoted(program);
        for (const std::string& argument : arguments) line += " " + Quoted(argument);
        STARTUPINFOA start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = childIn;
        start.hStdOutput = childOut;
        start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION started{};
        if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &start, &started)) {
            FProcess = started.hProcess;
            ::CloseHandle(started.hThread);
        }
        ::CloseHandle(childOut);
        ::CloseHandle(childIn);
    }
    ~TWindowsChild() {
        if (FProcess != nullptr) {
            ::TerminateProcess(FProcess, 137);
            ::WaitForSingleObject(FProcess, 10000);
            ::CloseHandle(FProcess);
        }
        for (HANDLE pipe : {FOutput, FInput})
            if (pipe != nullptr) ::CloseHandle(pipe);
    }
    TWindowsChild(const TWindowsChild&) = delete;
    TWindowsChild& operator=(const TWindowsChild&) = delete;

    bool Started() const { return FProcess != nullptr; }

    // The next line the program writes (without its line break), or "" when none comes within
    // `timeoutMs` or the program ends first.
    std::string ReadLine(int timeoutMs = 20000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = FPending.find('\n');
            if (end != std::string::npos) {
                std::string line = FPending.substr(0, end);
                FPending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            DWORD waiting = 0;
            if (!::PeekNamedPipe(FOutput, nullptr, 0, nullptr, &waiting, nullptr)) return "";
            if (waiting > 0) {
                char buffer[512];
                DWORD got = 0;
                if (!::ReadFile(FOutput, buffer, sizeof buffer, &got, nullptr)) return "";
                FPending.append(buffer, got);
                continue;
            }
            if (std::chrono::steady_clock::now() >= until) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Sends a line to the program's input.
    void WriteLine(const std::string& line) {
        const std::string bytes = line + "\n";
        DWORD written = 0;
        ::WriteFile(FInput, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    // Waits at most `timeoutMs` for the end; returns the exit code, or -1 while it still runs.
    int Wait(int timeoutMs = 20000) {
        if (::WaitForSingleObject(FProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(FProcess, &code);
        return static_cast<int>(code);
    }

  private:
    // Quoted for the C runtime's reading of a command line (no argument here holds a quote):
    // backslashes before the closing quote are doubled, or they would escape it.
    static std::string Quoted(const std::string& argument) {
        size_t trailing = 0;
        while (trailing < argument.size() && argument[argument.size() - 1 - trailing] == '\\')
            ++trailing;
        std::string quoted = "\"";
        quoted += argument;
        quoted.append(trailing, '\\');
        quoted += '"';
        return quoted;
    }

    HANDLE FProcess = nullptr;
    HANDLE FOutput = nullptr;  // the program's output, read here
    HANDLE FInput = nullptr;   // the program's input, written here
    std::string FPending;
};
