// A stand-in for Sumstone in the updater's tests: started by path as the real one is, it keeps to
// one instance per session, publishes the window title "Sumstone", notes in its own folder that
// it started (or was refused), and ends on a quit request, noting that too. With a file "box"
// beside it, it shows a message box of that text as it starts (noting "box"), as Sumstone
// shows its boxes.
#include "platform/NamedMutex.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramNames.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/PublishedTitle.h"

#include <QCoreApplication>
#include <QTimer>

#include "StandInSystem.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Appends "<what> <pid>" to "stand-in.log" beside the program in one write, so that a reader
// never meets half a line even while several stand-ins note at once.
void Note(const std::string& folder, const std::string& what) {
    const std::string line = what + " " + std::to_string(QCoreApplication::applicationPid()) + "\n";
    const std::string log = folder + "stand-in.log";
    AppendInOneWrite(log, line);
}

// The milliseconds that the file `name` beside the program gives; 0 when there is none.
int ReadDelay(const std::string& folder, const char* name) {
    std::ifstream in(folder + name);
    std::string text;
    in >> text;
    return std::atoi(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    LetGoOfStartersOutput();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string folder;
    int code = 0;
    {
        TApplication application(argc, argv);
        folder = ProgramFolder();
        // Sumstone's single-instance name: a start while another stand-in holds it is refused.
        TNamedMutex instance(SumstoneInstanceName);
        if (instance.Outcome() == TNamedMutex::AlreadyExists) {
            Note(folder, "refused");
            return 0;
        }
        {
            TPublishedTitle published(QString::fromLatin1(SumstoneTitle));
            Note(folder, published.Published() ? "started" : "unpublished");
            // A test that fails halfway never leaves a stand-in behind for long.
            QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
            std::ifstream box(folder + "box", std::ios::binary);
            if (box) {
                const std::string text{std::istreambuf_iterator<char>(box), {}};
                QTimer::singleShot(0, [folder, text] {
                    Note(folder, "box");
                    Dialogs().ShowMessage(QString::fromStdString(text));
                });
            }
            code = application.Run();
            // A Sumstone busy with a large file when the request comes ends only once the file
            // is done, still published and holding its name until then. "quit-delay-ms" beside
            // the stand-in gives that time.
            if (code == 0)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(ReadDelay(folder, "quit-delay-ms")));
        }
        // Its window gone, a process still holds its name until it has ended, which takes a
        // while where the exit is slow (a loaded machine, a checked build). "exit-delay-ms"
        // gives that time.
        if (code == 0)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(ReadDelay(folder, "exit-delay-ms")));
    }
    // Noted once the title and the name are given up, so that a test that reads the note may
    // start another stand-in at once.
    Note(folder, code == 0 ? "quit" : "timeout");
    return code;
}
