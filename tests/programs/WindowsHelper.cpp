// A program that the Windows platform tests run as a real process: it publishes a window title,
// holds a named mutex or a file open for writing until told to end, reads the tooltips that
// another program has up as a screen reader does, or, started with no arguments, reports how it
// was started.
#include "PublishRole.h"
#include "platform/NamedMutex.h"

#include <windows.h>
// COM's variants and strings, which need windows.h first.
#include <oleauto.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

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

// UI Automation's flat client calls, which MinGW's headers do not declare: taken from the
// system's own uiautomationcore.dll.
DECLARE_HANDLE(HUIANODE);
struct TUiaCalls {
    HRESULT(WINAPI* NodeFromHandle)(HWND, HUIANODE*) = nullptr;
    HRESULT(WINAPI* GetPropertyValue)(HUIANODE, int, VARIANT*) = nullptr;
    BOOL(WINAPI* NodeRelease)(HUIANODE) = nullptr;
};
constexpr int UiaNameProperty = 30005;  // UIA_NamePropertyId

// The text that `get` (GetWindowTextA, GetClassNameA) gives of `window`.
std::string TextOf(HWND window, int(WINAPI* get)(HWND, LPSTR, int)) {
    char bytes[256] = {};
    get(window, bytes, sizeof bytes);
    return std::string(bytes);
}

// The name that UI Automation gives the window `window`, in UTF-8 with its line breaks left
// out; "" where it gives none.
std::string UiaName(const TUiaCalls& uia, HWND window) {
    HUIANODE node = nullptr;
    if (FAILED(uia.NodeFromHandle(window, &node)) || node == nullptr) return std::string();
    VARIANT value;
    ::VariantInit(&value);
    std::string name;
    if (SUCCEEDED(uia.GetPropertyValue(node, UiaNameProperty, &value)) && value.vt == VT_BSTR) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, value.bstrVal, -1, nullptr, 0, nullptr, nullptr);
        std::vector<char> bytes(static_cast<size_t>(size > 0 ? size : 1));
        ::WideCharToMultiByte(CP_UTF8, 0, value.bstrVal, -1, bytes.data(), size, nullptr, nullptr);
        for (const char* c = bytes.data(); *c != 0; ++c)
            if (*c != '\r' && *c != '\n') name += *c;
    }
    ::VariantClear(&value);
    uia.NodeRelease(node);
    return name;
}

// tooltips <title>: prints the text of each tooltip that the program showing a window titled
// <title> has up, one a line, as UI Automation reads it to a screen reader; nothing when none is
// up. A tooltip is a window of its own, which UI Automation reaches without walking the program's
// tree of controls.
int Tooltips(char** argv) {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const HMODULE core = ::LoadLibraryA("uiautomationcore.dll");
    if (core == nullptr) return 1;
    TUiaCalls uia;
    uia.NodeFromHandle = reinterpret_cast<decltype(uia.NodeFromHandle)>(
        reinterpret_cast<void*>(::GetProcAddress(core, "UiaNodeFromHandle")));
    uia.GetPropertyValue = reinterpret_cast<decltype(uia.GetPropertyValue)>(
        reinterpret_cast<void*>(::GetProcAddress(core, "UiaGetPropertyValue")));
    uia.NodeRelease = reinterpret_cast<decltype(uia.NodeRelease)>(
        reinterpret_cast<void*>(::GetProcAddress(core, "UiaNodeRelease")));
    if (!uia.NodeFromHandle || !uia.GetPropertyValue || !uia.NodeRelease) return 1;

    struct TSearch {
        std::string Title;
        DWORD Process = 0;
        std::vector<HWND> Tips;
    } search{argv[2], 0, {}};
    ::EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            TSearch& s = *reinterpret_cast<TSearch*>(found);
            if (!::IsWindowVisible(window) || TextOf(window, ::GetWindowTextA) != s.Title)
                return TRUE;
            ::GetWindowThreadProcessId(window, &s.Process);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.Process == 0) return 1;
    ::EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            TSearch& s = *reinterpret_cast<TSearch*>(found);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            // Qt names the window class of a tooltip after it.
            if (process == s.Process && ::IsWindowVisible(window) &&
                TextOf(window, ::GetClassNameA).find("ToolTip") != std::string::npos)
                s.Tips.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    for (const HWND tip : search.Tips) Say(UiaName(uia, tip));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return Report(argc);
    const std::string role = argv[1];
    if (role == "publish" && argc >= 3) return Publish(argc, argv);
    if (role == "hold-mutex" && argc == 4) return HoldMutex(argv);
    if (role == "hold-write" && argc == 3) return HoldWrite(argv);
    if (role == "tooltips" && argc == 3) return Tooltips(argv);
    if (role == "wait") {
        Say("waiting");
        AwaitEnd();
        return 0;
    }
    Say("usage: (no arguments) | publish <title> [modal] | hold-mutex <name> <folder> | "
        "hold-write <path> | tooltips <title> | wait");
    return 64;
}
