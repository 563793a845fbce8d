// The application object: title, message loop, minimise, and the failure handler that guards
// handlers.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <string>
#include <utility>

// The application title: taskbar entry and caption of every box. Set before any window.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The text the failure box shows for a failure message: one full stop is added when the last
// character comes after the full stop in code order (letters and digits do).
QString FailureText(const std::string& message);

// The default failure handler: shows the failure box for `failure`, taken in as
// RethrowAsException gives it (std::bad_alloc as "Out of memory."); EAbort shows nothing.
// Never throws.
void HandleFailure(std::exception_ptr failure) noexcept;

// Runs an event handler so that no C++ exception crosses a Qt frame: EAbort is dropped
// silently, any other failure shows the failure box, and the program goes on.
template <class Handler>
void Guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        HandleFailure(std::current_exception());
    }
}

// Ends the program as a quit request does: the message loop ends with exit code 0 as soon as
// control returns to it, and a box or modal window shown at that moment or afterwards ends as a
// cancel. Work that runs inside an event handler and hands the loop turns (a long digest) looks
// at QuitRequested() and stops. Never throws.
void RequestQuit();
// True from RequestQuit until the message loop that it ends has returned. Never throws.
bool QuitRequested();

// Connects `signal` of `sender` to the member `handler` of `receiver`, run under Guarded: Qt's
// typed connect with the failure handling of every event handler. The handler takes the first
// arguments of the signal, as a slot would. Returns the connection.
template <class Sender, class Signal, class Receiver, class... Args>
QMetaObject::Connection GuardedSlot(const Sender* sender, Signal signal, Receiver* receiver,
                                    void (Receiver::*handler)(Args...)) {
    return QObject::connect(sender, signal, receiver, [receiver, handler](Args... args) {
        Guarded([&] { (receiver->*handler)(std::forward<Args>(args)...); });
    });
}

// The program's QApplication. Making it installs the window dialogs as the dialog seam and gives
// Qt's painting one helper thread. Events that throw past their handler reach the failure
// handler here, as a last line behind Guarded.
class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);

    // Runs the message loop until a quit request; returns the loop's exit code.
    int Run();
    // Minimises the application as a whole: every visible top-level window is minimised.
    static void Minimize();

    bool notify(QObject* receiver, QEvent* event) override;
};
