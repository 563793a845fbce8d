#include "platform/TopWindows.h"

#include "platform/PrivateFolder.h"
#include "platform/win/SenderCheck.h"
#include "platform/win/SessionNames.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

// Each published title is a hidden top-level window of a class of our own, with the title as its
// window text, owned by a thread of the listener: FindWindowA finds it by class and title even
// while the program's own thread is busy, as the system queues messages for it. A quit request
// is WM_QUIT posted to that window, a request to come forward is a message of our own, and files
// come by WM_COPYDATA, which the sender waits on until the program has taken them in. Files are
// taken only from a sender whose window (WM_COPYDATA's wParam) belongs to a process of the same
// user in the same login session, as its token tells. The listener's thread tells the publisher
// that requests wait through its TReady.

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

}  // namespace

struct TTitleListener::TImpl {
    std::string Title;
    bool TakesFiles = false;
    TTitleListener::TReady Ready;
    std::optional<TProcessIdentity> Own;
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
    bool Told = false;  // the publisher was told and has not taken the requests in since

    // Tells the publisher, once, that requests wait. Called with Lock held.
    void Signal() {
        if (Told || !Ready) return;
        Told = true;
        Ready();
    }

    // Runs on the listener's thread, for the window's messages.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == RaiseMessage) {
            std::lock_guard<std::mutex> hold(Lock);
            Waiting.Raise = true;
            Signal();
            return 0;
        }
        if (message == WM_COPYDATA)
            return TakeFiles(reinterpret_cast<HWND>(wParam),
                             reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return ::DefWindowProcA(Window, message, wParam, lParam);
    }

    // Queues the paths of a files request from the program that owns `sender` and waits until
    // the program's thread takes them in. Returns TRUE once it has, which the sender's
    // SendMessageTimeout passes on.
    LRESULT TakeFiles(HWND sender, const COPYDATASTRUCT* data) {
        if (!TakesFiles || data == nullptr || data->dwData != FilesData ||
            data->cbData > MaxFilesBytes || !Answered(Own, IdentityOfWindow(sender)))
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
        Signal();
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
                std::lock_guard<std::mutex> hold(Lock);
                Waiting.Quit = true;
                Signal();
                continue;
            }
            if (message.hwnd == nullptr && message.message == EndMessage) break;
            ::DispatchMessageA(&message);
        }
        ::DestroyWindow(Window);
    }
};

TTitleListener::TTitleListener(const std::string& title, bool takesFiles, TReady ready)
    : FImpl(std::make_unique<TImpl>()) {
    TImpl& self = *FImpl;
    self.Title = title;
    self.TakesFiles = takesFiles;
    self.Ready = std::move(ready);
    if (takesFiles) self.Own = IdentityOfProcess(::GetCurrentProcessId());
    std::promise<bool> made;
    std::future<bool> answer = made.get_future();
    try {
        self.Thread = std::thread([&self, &made] { self.Run(&made); });
    } catch (const std::system_error&) {
        return;
    }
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
}

bool TTitleListener::Published() const { return FImpl->Published; }

TTitleRequests TTitleListener::TakeRequests() {
    TImpl& self = *FImpl;
    TTitleRequests requests;
    {
        std::lock_guard<std::mutex> hold(self.Lock);
        requests = std::move(self.Waiting);
        self.Waiting = TTitleRequests();
        self.ListsTaken = self.ListsQueued;
        self.Told = false;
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
    // The receiver knows the sender by a window of its own: one that only receives, for the
    // message's time.
    const HWND sender = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          ::GetModuleHandleA(nullptr), nullptr);
    if (sender == nullptr) return false;
    DWORD_PTR answer = FALSE;
    // A little longer than the listener waits for its program, so that its own answer comes.
    const LRESULT sent = ::SendMessageTimeoutA(
        window, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data),
        SMTO_ABORTIFHUNG, FilesAnswerTimeoutMs + 1000, &answer);
    ::DestroyWindow(sender);
    return sent != 0 && answer == TRUE;
}
