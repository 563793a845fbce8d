#include "HashLog.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

THashLog::THashLog(QPlainTextEdit* log) : QObject(log), FLog(log), FMarks(new TLogMarks(log)) {}

void THashLog::Queue(const QString& line) {
    if (FQueued.isEmpty()) QMetaObject::invokeMethod(this, &THashLog::Write, Qt::QueuedConnection);
    FQueued.push_back(line);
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

QByteArray THashLog::SavedBytes() const {
    // The document keeps its lines apart by paragraph (and, after Shift+Enter, line)
    // separators; the file has CR LF in their place and nothing else changed.
    QString text = FLog->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text.toLocal8Bit();
}
