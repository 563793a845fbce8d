#include "Unit1.h"

#include "AlreadyRunning.h"
#include "Application.h"
#include "Drops.h"
#include "Exceptions.h"
#include "Expectation.h"
#include "ExtraDigestTap.h"
#include "FileWriter.h"
#include "Fonts.h"
#include "HashSkin.h"
#include "Placement.h"
#include "PublishedTitle.h"
#include "ShellStart.h"
#include "TopWindows.h"
#include "Unit2.h"
#include "WindowMove.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <utility>

namespace {

const QString EntrySeparator(30, QLatin1Char('-'));

const QString OpenFailureText =
    QStringLiteral("Error #103 - Make sure you are not choosing a folder.");
const QString DropFailureText = QStringLiteral("Error #104 - Could not get hash information.");

// A file that keeps the window waiting less than this shows no progress: nobody would notice
// the wait, and the field would only flicker.
constexpr std::chrono::milliseconds ProgressDelay{300};
// From one showing of the progress to the next: about four a second, often enough to follow it.
constexpr std::chrono::milliseconds ProgressInterval{250};
// How soon the window looks again for results while they keep coming: a drop of many small
// files then wakes the window a few times rather than once per file, and shows hundreds of
// entries in one edit of the log, while the results that may wait (TDigestSession) last the
// workers longer than this.
constexpr std::chrono::milliseconds ShowInterval{20};
// How often the window looks whether progress is due: a fraction of the delay, so it shows
// on time, and rare enough to cost nothing.
constexpr std::chrono::milliseconds ProgressTick{50};
// How often files handed over look again whether the box or modal window that holds them back
// is gone: soon enough to follow its closing at once, and the look costs nothing.
constexpr std::chrono::milliseconds WaitingFilesTick{100};

// The paths of the system are bytes; the window shows them as text.
std::string SystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A published hash or checksum list as the expectation reads it: in the bytes of the system's
// paths, so that the names listed compare with the paths of the files hashed.
std::string ExpectationBytes(const QString& text) {
    return SystemPath(text.left(ExpectationTextLimit));
}

// A label's height: one line of Tahoma at 8 points, as the window is laid out. Some Tahomas
// report a tighter line; the label keeps the layout's height all the same.
constexpr int LabelLineHeight = 13;

// A label at `place` in `font` that takes its size from its text, in `colour`, on `ground` or,
// without one, on whatever lies behind it.
TLabel* MakeLabel(const QString& text, const QPoint& place, QWidget* parent, const QFont& font,
                  const QColor& colour, std::optional<QColor> ground) {
    auto* label = new TLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    if (ground) palette.setColor(QPalette::Window, *ground);
    label->setPalette(palette);
    label->setAutoFillBackground(ground.has_value());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->adjustSize();
    label->setGeometry(
        QRect(place, QSize(label->width(), std::max(label->height(), LabelLineHeight))));
    return label;
}

// Shows the carried picture at `path` in `control`. The pictures travel inside the program;
// should one not decode, the failure box says so and the control works without it.
template <class Control>
void ShowPicture(Control* control, const char* path) {
    Guarded([&] { control->LoadPicture(QString::fromLatin1(path)); });
}

}  // namespace

TForm1::TForm1(std::string programFolder, QWidget* parent, QStringList startFiles)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      FProgramFolder(std::move(programFolder)),
      FStartFiles(std::move(startFiles)) {
    // Created from back to front: a control created later lies in front of those before it.
    CreateFace();
    CreateButtons();
    CreateFields();
    Connect();
    Guarded([this] { FormCreate(); });
}

void TForm1::CreateFace() {
    setWindowTitle(QStringLiteral("Sumstone"));
    setWindowIcon(HashSkin::ProgramIcon());
    setFont(WindowFont());
    setFixedSize(340, 340);

    body = new TImage(QRect(0, 0, 340, 340), this);
    ShowPicture(body, HashSkin::Face);
    const QColor windowText = palette().color(QPalette::WindowText);
    Label3 = MakeLabel(QStringLiteral("MD5 Hash:"), QPoint(50, 16), this, font(), windowText,
                       QColor(Qt::white));
    Label4 = MakeLabel(QStringLiteral("MD5 Hash log:"), QPoint(10, 59), this, font(), windowText,
                       QColor(Qt::white));
    minimize = new TImage(QRect(317, 4, 10, 10), this);
    ShowPicture(minimize, HashSkin::MinimizeMark);
    closebutton = new TImage(QRect(328, 4, 10, 10), this);
    ShowPicture(closebutton, HashSkin::CloseMark);
}

void TForm1::CreateButtons() {
    openfile = new TPictureButton(QStringLiteral("Open File"), QRect(34, 311, 60, 15), this);
    savelog = new TPictureButton(QStringLiteral("Save Log"), QRect(104, 311, 60, 15), this);
    aboutbox = new TPictureButton(QStringLiteral("Update"), QRect(174, 311, 60, 15), this);
    clearlog = new TPictureButton(QStringLiteral("Clear Log"), QRect(244, 311, 60, 15), this);
    ShowPicture(openfile, HashSkin::OpenFileButton);
    ShowPicture(savelog, HashSkin::SaveLogButton);
    ShowPicture(aboutbox, HashSkin::UpdateButton);
    ShowPicture(clearlog, HashSkin::ClearLogButton);
    openfile->setToolTip(QStringLiteral("You can also Drag and Drop"));
    // The hint shows whenever the pointer rests on the button, not only in the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // "?" sits on the black title strip, the face showing around it.
    QFont bold = font();
    bold.setBold(true);
    Label5 =
        MakeLabel(QStringLiteral("?"), QPoint(308, 0), this, bold, QColor(Qt::white), std::nullopt);
}

void TForm1::CreateFields() {
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(50, 32, 240, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    FMark = std::make_unique<TExpectedHashMark>(Edit1);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(10, 72, 320, 233);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setTabChangesFocus(true);

    setTabOrder(Edit1, Memo1);
    Edit1->setFocus();

    OpenDialog1.Owner = this;
    // "*" is every file here; "*.*" would leave out every name without a dot.
    OpenDialog1.Filter = QStringLiteral("All Files (*)");
    SaveDialog1.Owner = this;
    SaveDialog1.Filter = QStringLiteral("*.txt (*.txt)");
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

    // Whatever the user types or pastes is theirs, and no longer the digest the mark was for.
    connect(Edit1, &QLineEdit::textEdited, this, [this] {
        FFieldIsOurs = false;
        FMark->Clear();
    });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TForm1::ClipboardDataChanged);

    FShowTimer = new QTimer(this);
    FShowTimer->setSingleShot(true);
    FShowTimer->setInterval(ShowInterval);
    connect(FShowTimer, &QTimer::timeout, this, [this] { Guarded([this] { ShowDigests(); }); });
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(ProgressTick);
    connect(FProgressTimer, &QTimer::timeout, this,
            [this] { Guarded([this] { ShowProgress(); }); });
    FWaitTimer = new QTimer(this);
    FWaitTimer->setSingleShot(true);
    FWaitTimer->setInterval(WaitingFilesTick);
    connect(FWaitTimer, &QTimer::timeout, this, [this] { HashWaitingFiles(); });
    // Queued, so that the session that ended is gone before the next one starts.
    connect(this, &TForm1::DigestsEnded, this, &TForm1::HashWaitingFiles, Qt::QueuedConnection);
    // The loop may end while files are hashed (a quit request): they are stopped and let go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { CancelDigests(); });
}

TForm1::~TForm1() {
    // The workers report to this window: they are stopped and gone before any part of it.
    FSession.reset();
}

void TForm1::FormCreate() {
    if (AlreadyRunning()) {
        FRefused = true;
        // A start with files hands them to the Sumstone that runs, which hashes them as a
        // drop; only where it cannot take them does this start say why it ends.
        if (!FStartFiles.isEmpty()) {
            std::vector<std::string> paths;
            for (const QString& path : FStartFiles) paths.push_back(SystemPath(path));
            if (PostFiles(windowTitle().toStdString(), paths)) return;
        }
        Dialogs().ShowMessage(QStringLiteral("Sumstone is already running!"));
        return;
    }
    AcceptDroppedFiles(*this, [this](const TDroppedFiles& drop) { AcceptFiles(drop); });
    FPublishedTitle = std::make_unique<TPublishedTitle>(
        windowTitle(), [this](const QStringList& paths) { HashWhenFree(paths); });
}

void TForm1::HashWhenFree(const QStringList& paths) {
    if (paths.isEmpty()) return;
    FWaitingFiles.push_back(paths);
    HashWaitingFiles();
}

void TForm1::HashWaitingFiles() {
    if (FWaitingFiles.empty() || QuitRequested()) return;
    // A session ending calls again; a box or modal window (About, a dialog, the failure box)
    // is looked at again shortly, as its closing tells the window nothing.
    if (FSession) return;
    if (QApplication::activeModalWidget() != nullptr) {
        FWaitTimer->start();
        return;
    }
    const QStringList paths = std::move(FWaitingFiles.front());
    FWaitingFiles.pop_front();
    HashDroppedFiles(paths);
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
        if (!FStartFiles.isEmpty())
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
    if (FSession) {
        FCloseWhenDone = true;
        CancelDigests();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::aboutboxClick() {
    ShellStart(FProgramFolder + "Update/Sumstone Updater" + ExecutableSuffix());
}

void TForm1::Label5Click() {
    if (FAboutWindow) FAboutWindow->ShowModal();
}

void TForm1::openfileClick() {
    const std::optional<QString> chosen = Dialogs().PromptOpenFile(OpenDialog1);
    if (!chosen) return;
    OpenDialog1.InitialName = *chosen;
    StartDigests({*chosen}, TIntake::OpenFile);
}

void TForm1::savelogClick() {
    const std::optional<QString> chosen = Dialogs().PromptSaveFile(SaveDialog1);
    if (!chosen) return;
    SaveDialog1.InitialName = *chosen;
    // The document keeps its lines apart by paragraph (and, after Shift+Enter, line)
    // separators; the file has CR LF in their place and nothing else changed.
    QString text = Memo1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    const QByteArray bytes = text.toLocal8Bit();
    WriteWholeFile(SystemPath(*chosen + QStringLiteral(".txt")),
                   std::string_view(bytes.constData(), bytes.size()));
}

void TForm1::clearlogClick() { Memo1->clear(); }

void TForm1::AcceptFiles(const TDroppedFiles& drop) {
    QStringList paths;
    paths.reserve(drop.Count());
    for (int index = 0; index < drop.Count(); ++index) paths.push_back(drop.Path(index));
    HashDroppedFiles(paths);
}

bool TForm1::HashDroppedFiles(const QStringList& paths) {
    if (FSession) return false;
    Guarded([&] { StartDigests(paths, TIntake::Drop); });
    return true;
}

void TForm1::StartDigests(const QStringList& paths, TIntake intake) {
    std::vector<std::string> systemPaths;
    systemPaths.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) systemPaths.push_back(SystemPath(path));
    // Taken once: the first file's digest replaces a hash the user typed into the field, and
    // the drop's files are all meant to match it.
    auto expected = std::make_shared<const TExpectation>(Expectation());
    TDigestSession::TOptions options = FDigestOptions;
    if (!expected->Empty()) {
        // A file whose check needs a digest beside the MD5 gets it from the same read.
        options.NewTap = [expected, systemPaths, ownTap = std::move(options.NewTap)](
                             size_t index) -> std::unique_ptr<TByteTap> {
            TDigestKinds kinds = expected->KindsFor(systemPaths[index]);
            kinds.Remove(TDigestKind::Md5);
            if (!kinds.Empty()) return std::make_unique<TExtraDigestTap>(kinds);
            return ownTap ? ownTap(index) : nullptr;
        };
    }
    FExpected = std::move(expected);
    FTally = TListTally();
    FIntake = intake;
    FSessionPaths = paths;
    FCancelled = false;
    FCloseWhenDone = false;
    FBeforeProgress.reset();
    FNextSince = std::chrono::steady_clock::now();
    FProgressShownAt = {};
    // Told from a worker, shown on this thread: the call waits in the window's queue, which
    // drops it should the window go first.
    auto ready = [this] {
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { ShowDigests(); }); }, Qt::QueuedConnection);
    };
    FSession = std::make_unique<TDigestSession>(std::move(systemPaths), ready, std::move(options));
    qApp->installEventFilter(this);
    FProgressTimer->start();
}

void TForm1::ShowDigests() {
    if (!FSession || FInBox) return;
    // Results that are ready together show together: the field takes the last digest, the log
    // all the entries in one edit. Nothing paints in between, so the user sees the same.
    std::optional<TShownDigest> digest;
    bool took = false;
    for (;;) {
        while (FSession && !Cancelled()) {
            std::optional<TFileDigest> result = FSession->TakeNext();
            if (!result) break;
            took = true;
            FNextSince = std::chrono::steady_clock::now();
            if (result->Outcome == TFileDigest::TOutcome::Digest) {
                FBeforeProgress.reset();
                const QString& path = FSessionPaths[result->Index];
                TDigestTexts digests = DigestTextsOfTap(result->Tapped);
                digests[static_cast<size_t>(TDigestKind::Md5)] = result->Text;
                TCheck check = FExpected->Check(SystemPath(path), digests);
                FTally.Add(check);
                digest = TShownDigest{QString::fromLatin1(result->Text), std::move(check)};
                QueueLogLine(QStringLiteral("Checked the file: ") + path);
                QueueLogLine(QStringLiteral("MD5 hash: ") + digest->Text);
                QueueLogLine(EntrySeparator);
                continue;
            }
            if (digest) ShowDigest(*std::exchange(digest, std::nullopt));
            ShowFailure(*result);
        }
        if (!FSession || Cancelled() || FSession->Done()) break;
        // While results come thick and fast, looking again in a moment costs less than being
        // called for each; once they stop, the session calls when the next one is ready.
        if (took) {
            FShowTimer->start();
            break;
        }
        if (!FSession->WatchForNext()) break;
    }
    if (digest) ShowDigest(*digest);
    FlushLog();
    if (FSession && (Cancelled() || FSession->Done())) EndDigests();
}

void TForm1::ShowFailure(const TFileDigest& result) {
    if (FBeforeProgress) RestoreField(*std::exchange(FBeforeProgress, std::nullopt));
    FlushLog();
    // Meanwhile the box's own loop runs: later results wait for it, and so does a cancel.
    FInBox = true;
    struct TBoxDown {
        bool& InBox;
        ~TBoxDown() { InBox = false; }
    } boxDown{FInBox};
    if (result.Outcome == TFileDigest::TOutcome::OpenFailed) Dialogs().ShowMessage(OpenFailureText);
    if (FIntake == TIntake::Drop) {
        if (!Cancelled()) Dialogs().ShowMessage(DropFailureText);
    } else if (result.Outcome == TFileDigest::TOutcome::Failed) {
        HandleFailure(result.Failure);
    }
}

void TForm1::ShowProgress() {
    if (!FSession || FInBox || Cancelled()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FNextSince < ProgressDelay || now - FProgressShownAt < ProgressInterval) return;
    FProgressShownAt = now;
    if (!FBeforeProgress) {
        FBeforeProgress = FieldState();
        FMark->Clear();
    }
    const TDigestSession::TProgress progress = FSession->NextProgress();
    const QString shown =
        QString::number(progress.Size > 0 ? progress.Digested * 100 / progress.Size : 0) + '%';
    if (Edit1->text() != shown) Edit1->setText(shown);
    FFieldIsOurs = true;
}

void TForm1::CancelDigests() {
    if (!FSession) return;
    FCancelled = true;
    FSession->Cancel();
    if (!FInBox) EndDigests();
}

void TForm1::EndDigests() {
    FProgressTimer->stop();
    FShowTimer->stop();
    FSession.reset();
    qApp->removeEventFilter(this);
    if (FBeforeProgress) RestoreField(*std::exchange(FBeforeProgress, std::nullopt));
    FlushLog();
    if (std::exchange(FCloseWhenDone, false))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    emit DigestsEnded();
}

bool TForm1::Cancelled() const { return FCancelled || QuitRequested(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!FSession || !widget || !(widget == this || isAncestorOf(widget))) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) CancelDigests();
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

TExpectation TForm1::Expectation() const {
    if (!FFieldIsOurs)
        if (std::optional<TPublishedHash> typed =
                ParsePublishedHash(ExpectationBytes(Edit1->text())))
            return TExpectation(std::move(*typed));
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return TExpectation();
    const QString text = clipboard->text();
    // A digest copied out of the field is this window's own, no published hash, for as long as
    // the clipboard holds that copy.
    if (!FOwnCopy.isEmpty() && text == FOwnCopy) return TExpectation();
    return TExpectation::FromText(ExpectationBytes(text));
}

void TForm1::ClipboardDataChanged() {
    // Only a copy out of Edit1 changes the clipboard to Edit1's selection while this window is
    // the active one: Ctrl+C, Ctrl+Insert or the field's menu. Anything copied elsewhere is the
    // user's, even the same digits.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    FOwnCopy = isActiveWindow() && Edit1->hasSelectedText() && Edit1->selectedText() == text
                   ? text
                   : QString();
}

TForm1::TFieldState TForm1::FieldState() const {
    return {Edit1->text(), FFieldIsOurs, FMark->State()};
}

void TForm1::RestoreField(const TFieldState& state) {
    if (Edit1->text() != state.Text) Edit1->setText(state.Text);
    FFieldIsOurs = state.Ours;
    FMark->Restore(state.Mark);
}

void TForm1::ShowDigest(const TShownDigest& digest) {
    Edit1->setText(digest.Text);
    FFieldIsOurs = true;
    FMark->Show(digest.Check);
    // The colour stays the shown file's; the hover text sums up the files of the drop so far.
    if (FTally.Count() > 1) FMark->Show(FMark->Colour(), QString::fromLocal8Bit(FTally.Text()));
}

void TForm1::QueueLogLine(const QString& line) {
    if (FQueuedLog.isEmpty())
        QMetaObject::invokeMethod(this, &TForm1::FlushLog, Qt::QueuedConnection);
    FQueuedLog.push_back(line);
}

void TForm1::FlushLog() {
    if (FQueuedLog.isEmpty()) return;
    // A log that the user left without a final break gets one in front of each new line and
    // none behind it, so entries always start on a line of their own. Only the last character
    // counts; copying the whole log out would make a drop slow down as the log grows.
    QTextDocument* document = Memo1->document();
    const int last = document->characterCount() - 2;  // the document ends in its own separator
    const QChar tail = last >= 0 ? document->characterAt(last) : QChar();
    const QString lines = FQueuedLog.join(QLatin1Char('\n'));
    FQueuedLog.clear();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (last < 0 || tail == QChar::ParagraphSeparator || tail == QChar::LineSeparator)
        cursor.insertText(lines + QLatin1Char('\n'));
    else
        cursor.insertText(QLatin1Char('\n') + lines);
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
}
