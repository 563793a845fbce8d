#include "hash/Unit1.h"

#include "drop/SessionReaper.h"
#include "expect/Md5List.h"
#include "hash/AlreadyRunning.h"
#include "hash/Placement.h"
#include "hash/StartFiles.h"
#include "hash/Unit2.h"
#include "hash/WindowMove.h"
#include "platform/Exceptions.h"
#include "platform/FileWriter.h"
#include "platform/ShellStart.h"
#include "skins/hash/HashSkin.h"
#include "ui/Accessible.h"
#include "ui/Application.h"
#include "ui/Drops.h"
#include "ui/Fonts.h"
#include "ui/PublishedTitle.h"
#include "ui/WindowInSight.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>

#include <chrono>
#include <limits>
#include <optional>
#include <utility>

TForm1::TForm1(std::string programFolder, QWidget* parent, std::vector<std::string> startFiles)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      FProgramFolder(std::move(programFolder)),
      FStartFiles(std::move(startFiles)),
      FPresenter(std::make_unique<TDropPresenter>(static_cast<TDropView&>(*this),
                                                  static_cast<TDropLoop&>(*this), SteadyClock(),
                                                  SessionReaper())) {
    // Created from back to front: a control created later lies in front of those before it.
    CreateFace();
    CreateButtons();
    CreateFields();
    Connect();
    Guarded([this] { FormCreate(); });
}

void TForm1::CreateFace() {
    setWindowTitle(QStringLiteral("Sumstone"));
    // The face is the window's frame; screen readers know it as one, by its title.
    ExposeAsFrame(this);
    setWindowIcon(HashSkin::ProgramIcon());
    setFont(WindowFont());
    setFixedSize(340, 340);

    body = new TImage(QRect(0, 0, 340, 340), this);
    body->ShowPicture(HashSkin::Face);
    const QColor windowText = palette().color(QPalette::WindowText);
    Label3 = MakeLabel(QStringLiteral("MD5 Hash:"), QPoint(50, 16), this, font(), windowText,
                       QColor(Qt::white));
    Label4 = MakeLabel(QStringLiteral("MD5 Hash log:"), QPoint(10, 59), this, font(), windowText,
                       QColor(Qt::white));
    minimize = new TImage(QRect(317, 4, 10, 10), this);
    minimize->ShowPicture(HashSkin::MinimizeMark);
    closebutton = new TImage(QRect(328, 4, 10, 10), this);
    closebutton->ShowPicture(HashSkin::CloseMark);
}

void TForm1::CreateButtons() {
    openfile = new TPictureButton(QStringLiteral("Open File"), QRect(34, 311, 60, 15), this);
    savelog = new TPictureButton(QStringLiteral("Save Log"), QRect(104, 311, 60, 15), this);
    aboutbox = new TPictureButton(QStringLiteral("Update"), QRect(174, 311, 60, 15), this);
    clearlog = new TPictureButton(QStringLiteral("Clear Log"), QRect(244, 311, 60, 15), this);
    openfile->ShowPicture(HashSkin::OpenFileButton);
    savelog->ShowPicture(HashSkin::SaveLogButton);
    aboutbox->ShowPicture(HashSkin::UpdateButton);
    clearlog->ShowPicture(HashSkin::ClearLogButton);
    // The hints show whenever the pointer rests on a control, not only in the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // "?" sits on the black title strip, the face showing around it.
    QFont bold = font();
    bold.setBold(true);
    Label5 =
        MakeLabel(QStringLiteral("?"), QPoint(308, 0), this, bold, QColor(Qt::white), std::nullopt);
}

void TForm1::CreateFields() {
    Edit1 = new TDigestEdit(this);
    Edit1->setGeometry(50, 32, 240, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    FField = new TDigestField(Edit1);

    Memo1 = new TLogMemo(this);
    Memo1->setGeometry(10, 72, 320, 233);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setTabChangesFocus(true);
    FLog = new THashLog(Memo1);

    setTabOrder(Edit1, Memo1);
    Edit1->setFocus();
    // The labels name the fields they stand over, for screen readers; neither has a key of its
    // own, so neither takes the focus from its field.
    Label3->setBuddy(Edit1);
    Label4->setBuddy(Memo1);
    NameScrollBars(Memo1, Label4->text());

    OpenDialog1.Owner = this;
    // "*" is every file here; "*.*" would leave out every name without a dot.
    OpenDialog1.Filter = QStringLiteral("All Files (*)");
    SaveDialog1.Owner = this;
    // The lists' names repeat their patterns, which the dialog shows with the names; the types
    // in the order of TSaveType.
    SaveDialog1.Filter = QStringLiteral(
        "*.txt (*.txt);;MD5 checksum list (*.md5) (*.md5);;"
        "SHA-256 checksum list (*.sha256) (*.sha256)");
}

void TForm1::Connect() {
    FWindowMove = new TWindowMove(body);
    GuardedSlot(body, &TImage::MouseDown, this, &TForm1::bodyMouseDown);
    GuardedSlot(minimize, &TImage::Click, this, &TForm1::minimizeClick);
    GuardedSlot(closebutton, &TImage::Click, this, &TForm1::closebuttonClick);
    GuardedSlot(openfile, &QAbstractButton::clicked, this, &TForm1::openfileClick);
    GuardedSlot(savelog, &QAbstractButton::clicked, this, &TForm1::savelogClick);
    GuardedSlot(aboutbox, &QAbstractButton::clicked, this, &TForm1::aboutboxClick);
    GuardedSlot(clearlog, &QAbstractButton::clicked, this, &TForm1::clearlogClick);
    GuardedSlot(Label5, &TLabel::Click, this, &TForm1::Label5Click);
    // Every action has a key, shown in its control's hint, and the controls that a click works
    // are buttons to screen readers, pressed as a click does. The fields keep the keys that the
    // window takes (QLineEdit would take Ctrl+U for its own). Handlers refuse while files are
    // hashed, whichever way they are reached; a box or the About window keeps the keys from this
    // window.
    const struct {
        QWidget* Control;
        const char* Name;
        QList<QKeySequence> Keys;
        void (TForm1::*Handler)();
    } actions[] = {
        {openfile, "Open File", {Qt::CTRL | Qt::Key_O}, &TForm1::openfileClick},
        {savelog, "Save Log", {Qt::CTRL | Qt::Key_S}, &TForm1::savelogClick},
        {aboutbox, "Update", {Qt::CTRL | Qt::Key_U}, &TForm1::aboutboxClick},
        {clearlog, "Clear Log", {Qt::CTRL | Qt::Key_L}, &TForm1::clearlogClick},
        {minimize, "Minimise", {Qt::CTRL | Qt::Key_M}, &TForm1::minimizeClick},
        {closebutton,
         "Close",
         {Qt::CTRL | Qt::Key_W, Qt::CTRL | Qt::Key_Q},
         &TForm1::closebuttonClick},
        {Label5, "About Sumstone", {Qt::Key_F1}, &TForm1::Label5Click},
    };
    for (const auto& action : actions) {
        const QString name = QString::fromLatin1(action.Name);
        QStringList keys;
        for (const QKeySequence& key : action.Keys) {
            GuardedSlot(new QShortcut(key, this), &QShortcut::activated, this, action.Handler);
            keys << key.toString(QKeySequence::NativeText);
            FWindowKeys << key;
        }
        action.Control->setToolTip(name + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) +
                                   QLatin1Char(')'));
        if (!qobject_cast<QAbstractButton*>(action.Control))
            ExposeAsButton(action.Control, name,
                           [this, handler = action.Handler] { (this->*handler)(); });
    }
    openfile->setToolTip(openfile->toolTip() + QStringLiteral("\nYou can also Drag and Drop"));
    Edit1->installEventFilter(this);
    Memo1->installEventFilter(this);

    // The loop may end while files are hashed (a quit request): they are stopped and let go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { FPresenter->Cancel(); });
}

TForm1::~TForm1() {
    // The workers' wake-up calls reach this window: the presenter cuts them before any part of
    // the window goes, and the filter that it had put up goes with it.
    qApp->removeEventFilter(this);
    FPresenter.reset();
}

void TForm1::FormCreate() {
    if (RefuseSecondStart(windowTitle(), FStartFiles)) {
        FRefused = true;
        return;
    }
    AcceptDroppedFiles(*this, [this](const TDroppedFiles& drop) { AcceptFiles(drop); });
    FPublishedTitle = std::make_unique<TPublishedTitle>(
        windowTitle(), [this](const std::vector<std::string>& paths) {
            BringIntoSight(*this);
            HashWhenFree(paths);
        });
}

void TForm1::HashWhenFree(std::vector<std::string> paths) {
    Guarded([&] {
        if (ChecksLists(paths))
            FPresenter->CheckWhenFree(std::vector<std::string>(paths.begin() + 1, paths.end()));
        else
            FPresenter->HashWhenFree(std::move(paths));
    });
}

void TForm1::setVisible(bool visible) {
    // The first showing puts the window in the middle of the desktop; from then on only the
    // user moves it. It is placed before it is shown: placed while it was being shown, a window
    // manager's move started from where the window had been before, and the first drag made
    // the window jump.
    if (visible && !FPlaced) {
        FPlaced = true;
        move(DesktopCentre(DesktopSize(), size()));
        // The start's files once the window shows, from the message loop.
        if (!FStartFiles.empty())
            QTimer::singleShot(0, this, [this] { HashWhenFree(std::exchange(FStartFiles, {})); });
    }
    QWidget::setVisible(visible);
}

void TForm1::bodyMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& position) {
    FWindowMove->Start(body->mapToGlobal(position));
}

void TForm1::minimizeClick() { TApplication::Minimize(); }

void TForm1::closebuttonClick() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
    // The close comes back, queued, once the files have stopped and no box is up: closing the
    // window under a handler that is still running would pull it from under that handler.
    if (FPresenter->Busy()) {
        FPresenter->CloseWhenFree();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::KeepWorkAcrossUpdates(const std::string& folder) {
    KeepAcrossUpdates(*FLog, *FField, folder);
}

void TForm1::aboutboxClick() {
    if (ButtonsHeld()) return;
    ShellStart(FProgramFolder + "Update/Sumstone Updater" + ExecutableSuffix());
}

void TForm1::Label5Click() {
    if (ButtonsHeld()) return;
    if (!FAboutWindow) return;
    FAboutWindow->ShowModal();
    // The keys go to this window again, whichever window the system would give them to.
    activateWindow();
}

void TForm1::openfileClick() {
    if (ButtonsHeld()) return;
    const std::optional<QString> chosen = Dialogs().PromptOpenFile(OpenDialog1);
    if (!chosen) return;
    OpenDialog1.InitialName = *chosen;
    FPresenter->Start({SystemPathShown(*chosen)}, TDropPresenter::TIntake::OpenFile);
}

void TForm1::savelogClick() {
    if (ButtonsHeld()) return;
    const std::optional<TSavedFile> chosen = Dialogs().PromptSaveFileOfType(SaveDialog1);
    if (!chosen) return;
    SaveDialog1.InitialName = chosen->Path;
    switch (static_cast<TSaveType>(chosen->Type)) {
        case TSaveType::Md5List: {
            const TMd5ListFile list =
                Md5ListFile(NativeSystemPath(chosen->Path), FLog->SystemBytes());
            WriteWholeFile(list.Path, list.Bytes);
            return;
        }
        case TSaveType::Sha256List:
            // The files are read again beside the window, which writes the list at the end.
            FPresenter->StartSha256List(NativeSystemPath(chosen->Path), FLog->SystemBytes());
            return;
        case TSaveType::Log:
            break;
    }
    const QByteArray bytes = FLog->SavedBytes();
    WriteWholeFile(NativeSystemPath(chosen->Path + QStringLiteral(".txt")),
                   std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void TForm1::clearlogClick() {
    if (ButtonsHeld()) return;
    Memo1->clear();
}

void TForm1::AcceptFiles(const TDroppedFiles& drop) { HashDroppedFiles(drop.Paths()); }

bool TForm1::HashDroppedFiles(std::vector<std::string> paths) {
    if (FPresenter->Busy()) return false;
    Guarded([&] { FPresenter->Start(std::move(paths), TDropPresenter::TIntake::Drop); });
    return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // The window's keys work in the fields too: left unclaimed by them, the key goes to its
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride && (watched == Edit1 || watched == Memo1) &&
        FWindowKeys.contains(QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination())))
        return true;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!FPresenter->Busy() || !widget || !(widget == this || isAncestorOf(widget))) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) FPresenter->Cancel();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The face still moves the window, the marks still minimise and close it.
            return widget != body && widget != minimize && widget != closebutton;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            static_cast<QDropEvent*>(event)->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return true;
        default:
            return false;
    }
}

bool TForm1::ButtonsHeld() { return FPresenter->Busy() || ModalUp(); }

bool TForm1::ModalUp() { return QApplication::activeModalWidget() != nullptr; }

bool TForm1::QuitRequested() { return ::QuitRequested(); }

void TForm1::ShowBusy(bool busy) {
    if (busy) {
        qApp->installEventFilter(this);
        return;
    }
    qApp->removeEventFilter(this);
    emit DigestsEnded();
}

void TForm1::CloseWindow() { close(); }

void TForm1::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(
        this, [call = std::move(call)] { Guarded(call); }, Qt::QueuedConnection);
}

void TForm1::PostAfter(std::chrono::milliseconds delay, std::function<void()> call) {
    QTimer::singleShot(delay, this, [call = std::move(call)] { Guarded(call); });
}

void TForm1::ShowMessage(const std::string& text) { Dialogs().ShowMessage(FromSystem(text)); }

void TForm1::ShowWarning(const std::string& text) { Dialogs().ShowWarning(FromSystem(text)); }

void TForm1::ShowFailure(std::exception_ptr failure) { HandleFailure(std::move(failure)); }
