#include "ui/Application.h"

#include "platform/Exceptions.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QWidget>

namespace {
QString& Title() {
    static QString title;
    return title;
}

bool QuitPending = false;
}  // namespace

void RequestQuit() {
    if (!qApp) return;
    if (!QuitPending) {
        QuitPending = true;
        // A loop run again later (a test's, after the program's has ended) starts afresh.
        QObject::connect(
            qApp, &QCoreApplication::aboutToQuit, qApp, [] { QuitPending = false; },
            Qt::SingleShotConnection);
    }
    // Repeated requests reach this too, so a loop entered since the first one is also told to end.
    QCoreApplication::exit(0);
}

bool QuitRequested() { return QuitPending; }

void SetApplicationTitle(const QString& title) { Title() = title; }

QString ApplicationTitle() { return Title(); }

QString FailureText(const std::string& message) {
    QString text = QString::fromLocal8Bit(message);
    // "Disk full" ends in l (108, above 46) and gains a stop; "Done!" ends in ! (33) and stays.
    // The cast keeps bytes above 127 from comparing as negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += '.';
    return text;
}

void HandleFailure(std::exception_ptr failure) noexcept {
    try {
        try {
            RethrowAsException(failure);
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            Dialogs().ShowFailure(FailureText(e.Message()));
        } catch (...) {
            Dialogs().ShowFailure(FailureText("Unknown failure"));
        }
    } catch (...) {
        // Showing the box itself failed; there is nobody left to tell.
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallDialogs(&WindowDialogs());
    // Qt's painter cuts a fill of more than a few dozen lines into pieces for the shared thread
    // pool and waits for them, one thread a piece: for windows this small the hand-off costs
    // more than the fill, and with many cores every repaint woke several threads. A drop of
    // 2,000 small files took some 5% more processor time so on 15 cores than with one thread
    // taking the pieces in turn, as now, and no less wall time. Nothing else here uses that pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

int TApplication::Run() { return exec(); }

void TApplication::Minimize() {
    for (QWidget* window : topLevelWidgets())
        if (window->isVisible()) window->showMinimized();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleFailure(std::current_exception());
        return false;
    }
}
