#include "HashLog.h"

#include "Application.h"
#include "DigestField.h"
#include "KeptWork.h"
#include "LineList.h"
#include "SystemPath.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <utility>

THashLog::THashLog(QPlainTextEdit* log) : QObject(log), FLog(log), FMarks(new TLogMarks(log)) {}

void THashLog::Queue(const std::string& line) {
    if (FQueued.isEmpty()) QMetaObject::invokeMethod(this, &THashLog::Write, Qt::QueuedConnection);
    QString shown = FromSystem(line);
    if (shown.contains(QChar::ReplacementCharacter)) {
        std::string back = SystemPath(shown);
        if (back != line) FUnshowable[std::move(back)] = line;
    }
    FQueued.push_back(std::move(shown));
}

void THashLog::MarkEntry(TExpectedHashMark::TColour colour) {
    // An entry's three lines: its path, its digest and the line of hyphens.
    constexpr int EntryLines = 3;
    FQueuedMarks.push_back({static_cast<int>(FQueued.size()) - EntryLines, EntryLines, colour});
}

void THashLog::Write() {
    if (FQueued.isEmpty()) return;
    // A log that the user left without a final break gets one in front of each new line and
    // none behind it, so entries always start on a line of their own. Only the last character
    // counts; copying the whole log out would make a drop slow down as the log grows.
    QTextDocument* document = FLog->document();
    const int last = document->characterCount() - 2;  // the document ends in its own separator
    const QChar tail = last >= 0 ? document->characterAt(last) : QChar();
    const QString lines = FQueued.join(QLatin1Char('\n'));
    const int count = static_cast<int>(FQueued.size());
    FQueued.clear();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const bool breakBehind =
        last < 0 || tail == QChar::ParagraphSeparator || tail == QChar::LineSeparator;
    if (breakBehind)
        cursor.insertText(lines + QLatin1Char('\n'));
    else
        cursor.insertText(QLatin1Char('\n') + lines);
    if (!FQueuedMarks.empty()) {
        // The lines written end the log, before its empty last line where a break follows them.
        const int first = document->blockCount() - count - (breakBehind ? 1 : 0);
        for (TLogMarks::TLines& marked : FQueuedMarks) marked.First += first;
        FMarks->Mark(std::exchange(FQueuedMarks, {}));
    }
    FLog->setTextCursor(cursor);
    FLog->ensureCursorVisible();
}

QString THashLog::Text() {
    Write();
    QString text = FLog->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void THashLog::SetText(const QString& text) {
    FQueued.clear();
    FLog->setPlainText(text);
    QTextCursor cursor = FLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    FLog->setTextCursor(cursor);
    FLog->ensureCursorVisible();
}

QByteArray THashLog::SavedBytes() const {
    // The document keeps its lines apart by paragraph (and, after Shift+Enter, line)
    // separators; the file has CR LF in their place and nothing else changed.
    QString text = FLog->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text.toLocal8Bit();
}

std::string THashLog::SystemBytes() const {
    const QByteArray saved = SavedBytes();
    if (FUnshowable.empty()) return saved.toStdString();
    std::string bytes;
    for (const std::string_view line :
         SplitLines(std::string_view(saved.constData(), saved.size()))) {
        const auto queued = FUnshowable.find(std::string(line));
        bytes += queued == FUnshowable.end() ? std::string(line) : queued->second;
        bytes += "\r\n";
    }
    return bytes;
}

void KeepAcrossUpdates(THashLog& log, TDigestField& field, const std::string& folder) {
    if (const auto kept = TakeKeptWork(std::chrono::system_clock::now(), folder)) {
        log.SetText(QString::fromUtf8(kept->Log));
        field.Show(QString::fromUtf8(kept->Field), kept->FieldIsOurs);
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &log, [&log, &field, folder] {
        if (!QuitRequested()) return;
        const auto [text, ours] = field.Standing();
        KeepWork(
            {log.Text().toStdString(), text.toStdString(), ours, std::chrono::system_clock::now()},
            folder);
    });
}
