#include "Unit1.h"

#include "AlreadyRunning.h"
#include "Application.h"
#include "AtomicFile.h"
#include "Drops.h"
#include "Exceptions.h"
#include "Fonts.h"
#include "HashFile.h"
#include "TopWindows.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace {

const QString EntrySeparator(30, QLatin1Char('-'));

// The paths of the system are bytes; the window shows them as text.
std::string SystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A label on a white ground that takes its size from its text, at `place`.
QLabel* MakeLabel(const QString& text, const QPoint& place, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    label->adjustSize();
    label->move(place);
    return label;
}

}  // namespace

TPictureButton::TPictureButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Sumstone"));
    setFont(WindowFont());
    setFixedSize(340, 340);

    Label3 = MakeLabel(QStringLiteral("MD5 Hash:"), QPoint(50, 16), this);
    Label4 = MakeLabel(QStringLiteral("MD5 Hash log:"), QPoint(10, 59), this);

    openfile = new TPictureButton(QStringLiteral("Open File"), this);
    savelog = new TPictureButton(QStringLiteral("Save Log"), this);
    aboutbox = new TPictureButton(QStringLiteral("Update"), this);
    clearlog = new TPictureButton(QStringLiteral("Clear Log"), this);
    openfile->setGeometry(34, 311, 60, 15);
    savelog->setGeometry(104, 311, 60, 15);
    aboutbox->setGeometry(174, 311, 60, 15);
    clearlog->setGeometry(244, 311, 60, 15);

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(50, 32, 240, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());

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
    OpenDialog1.Filter = QStringLiteral("All Files (*.*)");
    SaveDialog1.Owner = this;
    SaveDialog1.Filter = QStringLiteral("*.txt (*.txt)");

    connect(openfile, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { openfileClick(); }); });
    connect(savelog, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { savelogClick(); }); });
    connect(clearlog, &QAbstractButton::clicked, this,
            [this] { Guarded([this] { clearlogClick(); }); });

    Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    if (AlreadyRunning()) {
        FRefused = true;
        Dialogs().ShowMessage(QStringLiteral("Sumstone is already running!"));
        return;
    }
    AcceptDroppedFiles(*this, [this](const TDroppedFiles& drop) { AcceptFiles(drop); });
    FPublishedTitle = std::make_unique<TPublishedTitle>(windowTitle());
}

void TForm1::showEvent(QShowEvent* event) {
    // The first showing puts the window in the middle of the desktop that spans all monitors;
    // from then on only the user moves it.
    if (!FPlaced) {
        FPlaced = true;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect desktop = screen->virtualGeometry();
            move(desktop.left() + std::max(0, (desktop.width() - width()) / 2),
                 desktop.top() + std::max(0, (desktop.height() - height()) / 2));
        }
    }
    QWidget::showEvent(event);
}

void TForm1::openfileClick() {
    const std::optional<QString> chosen = Dialogs().PromptOpenFile(OpenDialog1);
    if (!chosen) return;
    OpenDialog1.InitialName = *chosen;
    HashAndLog(*chosen);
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
    SaveFileAtomically(SystemPath(*chosen + QStringLiteral(".txt")),
                       std::string_view(bytes.constData(), bytes.size()));
}

void TForm1::clearlogClick() { Memo1->clear(); }

void TForm1::AcceptFiles(const TDroppedFiles& drop) {
    for (int index = 0; index < drop.Count(); ++index) {
        try {
            HashAndLog(drop.Path(index));
        } catch (const Exception&) {
            Dialogs().ShowMessage(QStringLiteral("Error #104 - Could not get hash information."));
        }
    }
}

void TForm1::HashAndLog(const QString& path) {
    const std::string digest = HashFile(SystemPath(path));
    Edit1->setText(QString::fromLatin1(digest));
    AppendLogLine(QStringLiteral("Checked the file: ") + path);
    AppendLogLine(QStringLiteral("MD5 hash: ") + Edit1->text());
    AppendLogLine(EntrySeparator);
}

void TForm1::AppendLogLine(const QString& line) {
    // A log that the user left without a final break gets one in front of the new line and
    // none behind it, so entries always start on a line of their own.
    const QString text = Memo1->toPlainText();
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::End);
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        cursor.insertText(line + QLatin1Char('\n'));
    else
        cursor.insertText(QLatin1Char('\n') + line);
    Memo1->setTextCursor(cursor);
    Memo1->ensureCursorVisible();
}
