#include "hash/Unit2.h"

#include "hash/Placement.h"
#include "skins/hash/HashSkin.h"
#include "skins/hash/SumstoneVersion.h"
#include "ui/Accessible.h"
#include "ui/Application.h"
#include "ui/Fonts.h"

#include <QIcon>
#include <QKeyEvent>
#include <QString>

TForm2::TForm2(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(HashSkin::ProgramIcon());
    setFont(WindowFont());
    setFixedSize(500, 250);
    setModal(true);

    Image1 = new TImage(QRect(0, 0, 500, 250), this);
    Image1->ShowPicture(HashSkin::About);
    GuardedSlot(Image1, &TImage::Click, this, &TForm2::Image1Click);

    // What the picture shows, for screen readers; the picture itself is the button that closes
    // the window, as are the keys that its hint names.
    setAccessibleName(QStringLiteral("About ") + QString::fromLatin1(SumstoneVersion::ProductName));
    setAccessibleDescription(HashSkin::AboutText());
    Image1->setToolTip(QStringLiteral("Close (Escape, Enter, Space)"));
    ExposeAsButton(Image1, QStringLiteral("Close"), [this] { Image1Click(); });
}

int TForm2::ShowModal() { return exec(); }

void TForm2::Image1Click() { reject(); }

void TForm2::showEvent(QShowEvent* event) {
    // Placed in the middle of the desktop at the first showing; the user cannot move it, so
    // every later showing finds it there.
    if (!FPlaced) {
        FPlaced = true;
        move(DesktopCentre(DesktopSize(), size()));
    }
    QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            Guarded([this] { Image1Click(); });
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
