// Sumstone Updater's entry: one per session, the application, its title, the window, the
// message loop.
#include "platform/ProgramNames.h"
#include "skins/updater/UpdaterSkin.h"
#include "ui/Application.h"
#include "ui/Fonts.h"
#include "ui/PublishedTitle.h"
#include "updater/SingleUpdater.h"
#include "updater/Unit1.h"

int main(int argc, char** argv) {
    if (HandedToRunningUpdater()) return 0;
    TApplication application(argc, argv);
    SetApplicationTitle(QString::fromLatin1(UpdaterTitle));
    RegisterWindowFont();
    application.setWindowIcon(UpdaterSkin::UpdaterIcon());  // the taskbar entry's icon
    TForm1 form;
    form.show();
    // A second start finds the window by its title and brings it forward.
    TPublishedTitle published(QString::fromLatin1(UpdaterTitle));
    published.BringForwardOnRequest(&form);
    return application.Run();
}
