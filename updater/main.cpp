// Sumstone Updater's entry: one per session, the application, its title, the window, the
// message loop.
#include "Application.h"
#include "Fonts.h"
#include "ProgramNames.h"
#include "PublishedTitle.h"
#include "SingleUpdater.h"
#include "Unit1.h"
#include "UpdaterSkin.h"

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
