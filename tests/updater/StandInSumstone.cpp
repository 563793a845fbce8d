// A stand-in for Sumstone in the updater's tests: started by path as the real one is, it publishes
// the window title "Sumstone", notes in its own folder that it started, and ends on a quit request,
// noting that too.
#include "Application.h"
#include "ProgramFolder.h"
#include "TopWindows.h"

#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <string>

namespace {

// Appends "<what> <pid>" to "stand-in.log" beside the program in one write, so that a reader
// never meets half a line even while several stand-ins note at once.
void Note(const std::string& folder, const std::string& what) {
    const std::string line = what + " " + std::to_string(::getpid()) + "\n";
    const int fd =
        ::open((folder + "stand-in.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    // Started by a test's run, it would otherwise hold the test runner's output open for life.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && nothing >= 0; ++fd) ::dup2(nothing, fd);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    const std::string folder = ProgramFolder();
    TPublishedTitle published(QStringLiteral("Sumstone"));
    Note(folder, published.Published() ? "started" : "unpublished");
    // A test that fails halfway never leaves a stand-in behind for long.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    const int code = application.Run();
    Note(folder, code == 0 ? "quit" : "timeout");
    return code;
}
