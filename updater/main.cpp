// Sumstone Updater's entry: the application, its title, the window, the message loop.
#include "Unit1.h"

#include "Application.h"
#include "Fonts.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    SetApplicationTitle(QStringLiteral("Sumstone Updater"));
    RegisterWindowFont();
    TForm1 form;
    form.show();
    return application.Run();
}
