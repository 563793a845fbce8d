// Sumstone: computes the MD5 digest of files picked or dropped on its window and logs them.
#include "drop/SessionReaper.h"
#include "hash/StartFiles.h"
#include "hash/Unit1.h"
#include "hash/Unit2.h"
#include "platform/CurrentFolder.h"
#include "platform/ProgramFolder.h"
#include "skins/hash/HashSkin.h"
#include "skins/hash/SumstoneVersion.h"
#include "ui/Application.h"
#include "ui/Fonts.h"

#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    RegisterWindowFont();
    SetApplicationTitle(QStringLiteral("Sumstone"));
    // The program icon marks the taskbar entry and every window; the desktop entry of that name
    // carries the same icon for the menus.
    QApplication::setWindowIcon(HashSkin::ProgramIcon());
    QApplication::setApplicationVersion(QString::fromLatin1(SumstoneVersion::FileVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("sumstone"));

    // Files named on the command line are hashed as one drop, or handed to the running Sumstone.
    // They are taken as the system gave them, what Qt took for itself left out: Qt's own list
    // of the arguments is text, which cannot hold every byte of a name.
    TForm1 form1(ProgramFolder(), nullptr,
                 StartFiles(std::vector<std::string>(argv, argv + argc), CurrentFolder()));
    if (form1.Refused()) return 0;
    form1.KeepWorkAcrossUpdates();
    TForm2 form2;
    form2.hide();
    form1.SetAboutWindow(&form2);

    form1.show();
    const int code = application.Run();
    // Files cancelled while a read was under way are let go of before the program ends: their
    // workers may use what the program's exit takes down.
    SessionReaper().Wait();
    return code;
}
