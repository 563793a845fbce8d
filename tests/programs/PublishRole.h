// The helper programs' "publish" role, the same on every system: a title published from a real
// message loop until a quit request ends it.
#pragma once

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/PublishedTitle.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

// Prints `line` at once, for the test that reads the helper's output line by line.
inline void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// publish <title> [modal]: publishes the title and runs the message loop until a quit request
// ends it; with "modal", a message box is up when the request comes. Returns the loop's code.
inline int Publish(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QString title = QString::fromUtf8(argv[2]);
    const bool modal = argc > 3 && std::string(argv[3]) == "modal";
    SetApplicationTitle(title);
    TPublishedTitle published(title);
    if (!published.Published()) {
        Say("not published");
        return 2;
    }
    QTimer::singleShot(0, [modal] {
        if (!modal) {
            Say("ready");
            return;
        }
        // Fires inside the box's own loop, so "ready" means the box is up.
        QTimer::singleShot(0, [] { Say("ready"); });
        Dialogs().ShowMessage("Waiting for a quit request");
        Say("box closed");
    });
    const int code = app.Run();
    Say("exit " + std::to_string(code));
    return code;
}
