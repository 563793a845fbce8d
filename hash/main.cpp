// Sumstone: computes the MD5 digest of files picked or dropped on its window and logs them.
#include "Application.h"
#include "Fonts.h"
#include "Unit1.h"
#include "Unit2.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    RegisterWindowFont();
    SetApplicationTitle(QStringLiteral("Sumstone"));

    TForm1 form1;  // its creation refuses a second instance or registers it for drops
    if (form1.Refused()) return 0;
    TForm2 form2;
    form2.hide();

    form1.show();
    return application.Run();
}
