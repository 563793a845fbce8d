#include "updater/Unit1.h"

#include "skins/updater/UpdaterSkin.h"
#include "ui/Accessible.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"
#include "ui/SkinPicture.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>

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

// A box that the run waits for: shown on the window's thread, waited for on the run's.
class TDismissal {
  public:
    void Dismissed() {
        {
            std::lock_guard lock(FLock);
            FDismissed = true;
        }
        FChanged.notify_all();
    }
    // Returns once Dismissed was called, or once a stop is requested on `stop`.
    void Wait(std::stop_token stop) {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, stop, [this] { return FDismissed; });
    }

  private:
    std::mutex FLock;
    std::condition_variable_any FChanged;
    bool FDismissed = false;
};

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

    background = new TSkinPictureView(QRect(0, 0, 220, 460), this);
    // The picture travels inside the program; should it not decode, the failure box says so
    // and the window still works without it.
    background->ShowPicture(UpdaterSkin::Background);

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

    // The labels name the fields below them, for screen readers.
    LogLabel->setBuddy(LogMemo);
    filestoupdatelabel->setBuddy(UpdateList);
    NameScrollBars(LogMemo, LogLabel->text());
    NameScrollBars(UpdateList, filestoupdatelabel->text());
    ExposeAsFrame(this);

    setTabOrder(LogMemo, updatebutton);
    setTabOrder(updatebutton, UpdateList);
    LogMemo->setFocus();

    GuardedSlot(updatebutton, &QPushButton::clicked, this, &TForm1::updatebuttonClick);

    Guarded([this] { FormCreate(); });
    LeaveUpdatesToPackageManager();
}

TForm1::~TForm1() { FRun.reset(); }

void TForm1::FormCreate() { version.LoadFromFile(InstalledRecordPath(FProgramFolder)); }

void TForm1::LeaveUpdatesToPackageManager() {
    if (!UpdatedByPackageManager(FProgramFolder)) return;
    LogMemo->appendPlainText(
        QStringLiteral("The system's software updates keep this Sumstone up to date."));
    updatebutton->setEnabled(false);
}

void TForm1::updatebuttonClick() {
    if (FRun && !FRun->Ended()) return;
    if (UpdatedByPackageManager(FProgramFolder)) return;
    FRun = std::make_unique<TUpdateRun>(FProgramFolder, version, *this);
    FRun->Start();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FRun) FRun->Stop();
    QWidget::closeEvent(event);
}

// Each report is queued to the window's thread; one that arrives after the window has gone is
// dropped with the window's events.

void TForm1::Log(const std::string& line) {
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromLocal8Bit(line)] { LogMemo->appendPlainText(text); },
        Qt::QueuedConnection);
}

void TForm1::ShowMessage(const std::string& text, std::stop_token stop) {
    auto dismissal = std::make_shared<TDismissal>();
    QMetaObject::invokeMethod(
        this,
        [dismissal, box = QString::fromLocal8Bit(text)] {
            Guarded([&] { Dialogs().ShowMessage(box); });
            dismissal->Dismissed();
        },
        Qt::QueuedConnection);
    dismissal->Wait(std::move(stop));
}

void TForm1::ShowFileList(const TLineList& list) {
    QStringList shown;
    for (size_t i = 0; i < list.Count(); ++i) shown << QString::fromLocal8Bit(list.Line(i));
    QMetaObject::invokeMethod(
        this, [this, text = shown.join('\n')] { UpdateList->setPlainText(text); },
        Qt::QueuedConnection);
}

void TForm1::DisableButton() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatebutton->setEnabled(false);
            emit RunEnded();
        },
        Qt::QueuedConnection);
}

void TForm1::ShowFailure(std::exception_ptr failure) {
    QMetaObject::invokeMethod(
        this,
        [this, failure] {
            HandleFailure(failure);
            emit RunEnded();
        },
        Qt::QueuedConnection);
}
