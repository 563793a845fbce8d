// Sumstone Updater's entry: the application, its title, the window, the message loop.
#include "Unit1.h"

#include "Application.h"
#include "Fonts.h"
#include "UpdaterSkin.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    SetApplicationTitle(QStringLiteral("Sumstone Updater"));
    RegisterWindowFont();
    application.setWindowIcon(UpdaterSkin::UpdaterIcon());  // the taskbar entry's icon
    TForm1 form;
    form.show();
    return application.Run();
}
