#include "Unit1.h"

#include "Application.h"
#include "Fonts.h"
#include "Jpeg.h"
#include "UpdateFiles.h"
#include "UpdaterSkin.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The colour of an inactive window's title bar in the classic desktop scheme the window was
// drawn for; this platform has no such system colour of its own.
const QColor InactiveCaptionColor(191, 205, 219);

QLabel* WhiteLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPlainTextEdit* ReadOnlyField(QWidget* parent, const QRect& geometry) {
    auto* field = new QPlainTextEdit(parent);
    field->setGeometry(geometry);
    field->setReadOnly(true);
    // Read-only, yet the user may select and copy by mouse and by keyboard.
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setTabChangesFocus(true);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A path longer than the field breaks at its edge: wrapping changes only what is shown.
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    return field;
}

}  // namespace

TForm1::TForm1(std::string programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FProgramFolder(std::move(programFolder)) {
    // A tool window in looks only: Qt::Tool would make it a transient of the application on
    // X11, and window managers leave such windows out of the taskbar.
    setWindowTitle(QStringLiteral("Sumstone Updater"));
    setFixedSize(220, 460);
    setFont(WindowFont());
    setWindowIcon(UpdaterSkin::UpdaterIcon());

    background = new QLabel(this);
    background->setGeometry(0, 0, 220, 460);
    background->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture travels inside the program; should it not decode, the failure box says so
    // and the window still works without it.
    Guarded([this] {
        background->setPixmap(
            QPixmap::fromImage(LoadJpeg(QString::fromLatin1(UpdaterSkin::Background))));
    });

    noticelabel = WhiteLabel(this, QStringLiteral("Keeps Sumstone up to date"), 36, 445);
    LogLabel = WhiteLabel(this, QStringLiteral("Log:"), 8, 35);
    filestoupdatelabel =
        WhiteLabel(this, QStringLiteral("Following files will be updated:"), 8, 133);

    LogMemo = ReadOnlyField(this, QRect(8, 50, 210, 77));
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    updatebutton = new QPushButton(QStringLiteral("Check for updates"), this);
    updatebutton->setGeometry(16, 8, 185, 25);
    updatebutton->setDefault(true);
    updatebutton->setFocusPolicy(Qt::StrongFocus);

    UpdateList = ReadOnlyField(this, QRect(8, 149, 209, 297));
    UpdateList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette listPalette = UpdateList->palette();
    listPalette.setColor(QPalette::Base, InactiveCaptionColor);
    UpdateList->setPalette(listPalette);

    setTabOrder(LogMemo, updatebutton);
    setTabOrder(updatebutton, UpdateList);
    LogMemo->setFocus();

    connect(updatebutton, &QPushButton::clicked, this,
            [this] { Guarded([this] { updatebuttonClick(); }); });

    Guarded([this] { FormCreate(); });
}

void TForm1::FormCreate() { version.LoadFromFile(InstalledRecordPath(FProgramFolder)); }

void TForm1::updatebuttonClick() {
    // The update run is not built yet: the button is wired, and a click does nothing.
}
