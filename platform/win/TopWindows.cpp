#include "platform/TopWindows.h"

#include "platform/PrivateFolder.h"
#include "platform/win/SessionNames.h"

#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

// Each published title is a hidden top-level window of a class of our own, with the title as its
// window text, owned by a thread of the listener: FindWindowA finds it by class and title even
// while the program's own thread is busy, as the system queues messages for it. A quit request
// is WM_QUIT posted to that window, a request to come forward is a message of our own, and files
// come by WM_COPYDATA, which the sender waits on until the program has taken them in. Windows of
// one login session are another user's only through a second session, which cannot reach ours.
// The listener's thread hands requests to the program's thread by a byte on a loopback socket,
// which the message loop watches as it watches any socket.

namespace {

// The class of the windows that bear published titles, tagged for a session of its own.
const std::string& WindowClass() {
    static const std::string name = "SumstonePublishedTitle" + SessionTag(PrivateFolder());
    return name;
}
// The request to come forward; WM_APP and above are the class's own.
constexpr UINT RaiseMessage = WM_APP + 1;
// The request of the listener itself to end its thread.
constexpr UINT EndMessage = WM_APP + 2;
// What WM_COPYDATA's dwData says of its bytes: a list of paths, each ended by a NUL.
constexpr ULONG_PTR FilesData = 0x53554d46;  // "SUMF"
// The most bytes of paths one request may carry, as for a command line and well over.
constexpr size_t MaxFilesBytes = size_t{16} << 20;

HWND FindPublished(const std::string& title) {
    return ::FindWindowA(WindowClass().c_str(), title.c_str());
}

// Sets up the sockets library once for the program's life. Returns false when it cannot.
bool SocketsStarted() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// A connected pair of loopback sockets: [0] is read, [1] written. Returns false when the system
// refuses.
bool SocketPair(SOCKET ends[2]) {
    if (!SocketsStarted()) return false;
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bool made = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                ::listen(listener, 1) == 0;
    ends[0] = ends[1] = INVALID_SOCKET;
    if (made) {
        ends[1] = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        made = ends[1] != INVALID_SOCKET &&
               ::connect(ends[1], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    if (made) {
        ends[0] = ::accept(listener, nullptr, nullptr);
        made = ends[0] != INVALID_SOCKET;
    }
    ::closesocket(listener);
    if (!made) {
        if (ends[0] != INVALID_SOCKET) ::closesocket(ends[0]);
        if (ends[1] != INVALID_SOCKET) ::closesocket(ends[1]);
        return false;
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(ends[0], FIONBIO, &nonBlocking);
    ::ioctlsocket(ends[1], FIONBIO, &nonBlocking);
    return true;
}

}  // namespace

struct TTitleListener::TImpl {
    std::string Title;
    bool TakesFiles = false;
    SOCKET Ready[2] = {INVALID_SOCKET, INVALID_SOCKET};
    std::thread Thread;
    DWORD ThreadId = 0;
    HWND Window = nullptr;
    bool Published = false;

    std::mutex Lock;
    std::condition_variable Taken;  // a list of files was taken in, or the listener ends
    TTitleRequests Waiting;
    unsigned long long ListsQueued = 0;
    unsigned long long ListsTaken = 0;
    bool Ending = false;

    void Signal() {
        const char byte = 1;
        ::send(Ready[1], &byte, 1, 0);
    }

    // Runs on the listener's thread, for the window's messages.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == RaiseMessage) {
            {
                std::lock_guard<std::mutex> hold(Lock);
                Waiting.Raise = true;
            }
            Signal();
            return 0;
        }
        if (message == WM_COPYDATA)
            return TakeFiles(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return ::DefWindowProcA(Window, message, wParam, lParam);
    }

    // Queues the paths of a files request and waits until the program's thread takes them in.
    // Returns TRUE once it has, which the sender's SendMessageTimeout passes on.
    LRESULT TakeFiles(const COPYDATASTRUCT* data) {
        if (!TakesFiles || data == nullptr || data->dwData != FilesData ||
            data->cbData > MaxFilesBytes)
            return FALSE;
        std::vector<std::string> paths;
        const char* bytes = static_cast<const char*>(data->lpData);
        size_t start = 0;
        for (size_t i = 0; i < data->cbData; ++i) {
            if (bytes[i] != '\0') continue;
            paths.emplace_back(bytes + start, i - start);
            start = i + 1;
        }
        if (start != data->cbData) return FALSE;  // a path not ended: not one of ours
        std::unique_lock<std::mutex> hold(Lock);
        Waiting.FileLists.push_back(std::move(paths));
        const unsigned long long mine = ++ListsQueued;
        hold.unlock();
        Signal();
        hold.lock();
        Taken.wait_for(hold, std::chrono::milliseconds(FilesAnswerTimeoutMs),
                       [&] { return ListsTaken >= mine || Ending; });
        return ListsTaken >= mine ? TRUE : FALSE;
    }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
        auto* self = reinterpret_cast<TImpl*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self == nullptr) return ::DefWindowProcA(window, message, wParam, lParam);
        return self->Handle(message, wParam, lParam);
    }

    // The listener's thread: makes the window, says whether it could, and runs its messages
    // until the listener ends. WM_QUIT posted to the window ends GetMessage's wait with 0.
    void Run(std::promise<bool>* made) {
        static const ATOM windowClass = [] {
            WNDCLASSA description{};
            description.lpfnWndProc = &WindowProcedure;
            description.hInstance = ::GetModuleHandleA(nullptr);
            description.lpszClassName = WindowClass().c_str();
            return ::RegisterClassA(&description);
        }();
        // A top-level window that is never shown: FindWindowA passes over message-only ones.
        if (windowClass != 0)
            Window = ::CreateWindowExA(WS_EX_TOOLWINDOW, WindowClass().c_str(), Title.c_str(),
                                       WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       ::GetModuleHandleA(nullptr), nullptr);
        if (Window != nullptr)
            ::SetWindowLongPtrA(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ThreadId = ::GetCurrentThreadId();
        made->set_value(Window != nullptr);
        if (Window == nullptr) return;
        MSG message;
        for (;;) {
            const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
            if (got == -1) break;
            if (got == 0) {  // WM_QUIT: a quit request
                {
                    std::lock_guard<std::mutex> hold(Lock);
                    Waiting.Quit = true;
                }
                Signal();
                continue;
            }
            if (message.hwnd == nullptr && message.message == EndMessage) break;
            ::DispatchMessageA(&message);
        }
        ::DestroyWindow(Window);
    }
};

TTitleListener::TTitleListener(const std::string& title, bool takesFiles)
    : FImpl(std::make_unique<TImpl>()) {
    TImpl& self = *FImpl;
    self.Title = title;
    self.TakesFiles = takesFiles;
    if (!SocketPair(self.Ready)) return;
    std::promise<bool> made;
    std::future<bool> answer = made.get_future();
    self.Thread = std::thread([&self, &made] { self.Run(&made); });
    self.Published = answer.get();
}

TTitleListener::~TTitleListener() {
    TImpl& self = *FImpl;
    if (self.Thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(self.Lock);
            self.Ending = true;
        }
        self.Taken.notify_all();
        // The thread may not have its queue yet only if it made no window, and then it ends.
        while (self.Published && !::PostThreadMessageA(self.ThreadId, EndMessage, 0, 0)) ::Sleep(1);
        self.Thread.join();
    }
    for (SOCKET end : self.Ready)
        if (end != INVALID_SOCKET) ::closesocket(end);
}

bool TTitleListener::Published() const { return FImpl->Published; }

int TTitleListener::ReadyHandle() const {
    return FImpl->Published ? static_cast<int>(FImpl->Ready[0]) : -1;
}

TTitleRequests TTitleListener::TakeRequests() {
    TImpl& self = *FImpl;
    char drained[64];
    while (::recv(self.Ready[0], drained, sizeof drained, 0) > 0) {
    }
    TTitleRequests requests;
    {
        std::lock_guard<std::mutex> hold(self.Lock);
        requests = std::move(self.Waiting);
        self.Waiting = TTitleRequests();
        self.ListsTaken = self.ListsQueued;
    }
    self.Taken.notify_all();
    return requests;
}

bool FindTopWindow(const std::string& title) { return FindPublished(title) != nullptr; }

bool PostQuit(const std::string& title) {
    const HWND window = FindPublished(title);
    return window != nullptr && ::PostMessageA(window, WM_QUIT, 0, 0) != 0;
}

bool PostRaise(const std::string& title) {
    const HWND window = FindPublished(title);
    return window != nullptr && ::PostMessageA(window, RaiseMessage, 0, 0) != 0;
}

bool PostFiles(const std::string& title, const std::vector<std::string>& paths) {
    const HWND window = FindPublished(title);
    if (window == nullptr) return false;
    std::string bytes;
    for (const std::string& path : paths) {
        if (path.find('\0') != std::string::npos) return false;
        bytes += path;
        bytes += '\0';
    }
    if (bytes.size() > MaxFilesBytes) return false;
    COPYDATASTRUCT data{};
    data.dwData = FilesData;
    data.cbData = static_cast<DWORD>(bytes.size());
    data.lpData = bytes.data();
    DWORD_PTR answer = FALSE;
    // A little longer than the listener waits for its program, so that its own answer comes.
    const LRESULT sent =
        ::SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                              SMTO_ABORTIFHUNG, FilesAnswerTimeoutMs + 1000, &answer);
    return sent != 0 && answer == TRUE;
}
