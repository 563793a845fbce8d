#include "hash/HashLog.h"

#include "drop/KeptWork.h"
#include "hash/DigestField.h"
#include "hash/SystemPath.h"
#include "platform/LineList.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <utility>

THashLog::THashLog(TLogMemo* log) : QObject(log), FLog(log), FMarks(new TLogMarks(log)) {}

void THashLog::Queue(const std::string& line) {
    if (FQueuedLines == 0) {
        QMetaObject::invokeMethod(this, &THashLog::Write, Qt::QueuedConnection);
    } else {
        FQueued += QLatin1Char('\n');
    }
    ++FQueuedLines;
    // FromSystem reads the system's bytes as UTF-8, which leaves ASCII as it is: most lines
    // (every digest and separator, most paths) go into the batch without a string of their own.
    if (std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; })) {
        FQueued += QLatin1StringView(line.data(), static_cast<qsizetype>(line.size()));
        return;
    }
    QString shown = FromSystem(line);
    if (shown.contains(QChar::ReplacementCharacter)) {
        std::string back = SystemPath(shown);
        if (back != line) FUnshowable[std::move(back)] = line;
    }
    FQueued += shown;
}

void THashLog::MarkEntry(TExpectedHashMark::TColour colour) {
    // An entry's three lines: its path, its digest and the line of hyphens.
    constexpr int EntryLines = 3;
    FQueuedMarks.push_back({FQueuedLines - EntryLines, EntryLines, colour});
}

void THashLog::Write() {
    if (FQueuedLines == 0) return;
    // A log that the user left without a final break gets one in front of each new line and
    // none behind it, so entries always start on a line of their own. Only the last character
    // counts; copying the whole log out would make a drop slow down as the log grows.
    QTextDocument* document = FLog->document();
    const int last = document->characterCount() - 2;  // the document ends in its own separator
    const QChar tail = last >= 0 ? document->characterAt(last) : QChar();
    const int count = std::exchange(FQueuedLines, 0);
    QString lines = std::exchange(FQueued, QString());
    const bool breakBehind =
        last < 0 || tail == QChar::ParagraphSeparator || tail == QChar::LineSeparator;
    if (breakBehind)
        lines += QLatin1Char('\n');
    else
        lines.prepend(QLatin1Char('\n'));
    // While its viewport takes no updates, the log moves its top line without laying out the
    // lines on the way (ScrollCloseToEnd); taking them again, the viewport is painted whole.
    QWidget* viewport = FLog->viewport();
    const bool updates = viewport->updatesEnabled();
    viewport->setUpdatesEnabled(false);
    FLog->moveCursor(QTextCursor::End);
    FLog->insertPlainText(lines);
    if (!FQueuedMarks.empty()) {
        // The lines written end the log, before its empty last line where a break follows them.
        const int first = document->blockCount() - count - (breakBehind ? 1 : 0);
        for (TLogMarks::TLines& marked : FQueuedMarks) marked.First += first;
        FMarks->Mark(std::exchange(FQueuedMarks, {}));
    }
    ScrollCloseToEnd();
    viewport->setUpdatesEnabled(updates);
    FLog->ensureCursorVisible();
}

void THashLog::ScrollCloseToEnd() {
    // To find where the end lies, the log lays out the lines from the top line in sight down
    // towards it: after a batch of many entries, lines that nobody sees. So the top line goes
    // first to where the end lies just out of sight, only the lines of one view above the end
    // laid out, and ensureCursorVisible scrolls on from there as it would from any line above:
    // the log ends scrolled as before.
    QTextDocument* document = FLog->document();
    const auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
    const qreal height = FLog->viewport()->height();
    const QTextBlock last = document->lastBlock();
    QTextBlock top = last.previous();
    qreal above = 0;  // from the top of `top` to the top of the last line
    for (; top.isValid(); top = top.previous()) {
        if (top.isVisible()) above += layout->blockBoundingRect(top).height();
        if (above > height) break;
    }
    // The bar's value is the top line in sight.
    QScrollBar* bar = FLog->verticalScrollBar();
    if (!top.isValid() || top.firstLineNumber() <= bar->value() ||
        top.firstLineNumber() > bar->maximum())
        return;
    bar->setValue(top.firstLineNumber());
}

QString THashLog::Text() {
    Write();
    QString text = FLog->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

std::vector<TLogMarks::TLines> THashLog::Bands() {
    Write();
    return FMarks->Marked();
}

void THashLog::SetText(const QString& text, const std::vector<TLogMarks::TLines>& bands) {
    FQueued.clear();
    FQueuedLines = 0;
    FQueuedMarks.clear();
    FLog->setPlainText(text);
    FMarks->Mark(bands);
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

namespace {

TKeptColour Kept(TExpectedHashMark::TColour colour) {
    using enum TExpectedHashMark::TColour;
    return colour == Match      ? TKeptColour::Match
           : colour == Mismatch ? TKeptColour::Mismatch
                                : TKeptColour::None;
}

TExpectedHashMark::TColour Shown(TKeptColour colour) {
    using enum TExpectedHashMark::TColour;
    return colour == TKeptColour::Match ? Match : colour == TKeptColour::Mismatch ? Mismatch : None;
}

}  // namespace

void KeepAcrossUpdates(THashLog& log, TDigestField& field, const std::string& folder) {
    if (const auto kept = TakeKeptWork(std::chrono::system_clock::now(), folder)) {
        std::vector<TLogMarks::TLines> bands;
        for (const TKeptBand& band : kept->Bands)
            bands.push_back({band.First, band.Count, Shown(band.Colour)});
        log.SetText(QString::fromUtf8(kept->Log), bands);
        field.Show(QString::fromUtf8(kept->Field), kept->FieldIsOurs,
                   {Shown(kept->FieldColour), QString::fromUtf8(kept->FieldHover)});
    }
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &log, [&log, &field, folder] {
        if (!QuitRequested()) return;
        const auto [text, ours] = field.Standing();
        const TExpectedHashMark::TState mark = field.MarkStanding();
        TKeptWork work{log.Text().toStdString(), text.toStdString(), ours,
                       std::chrono::system_clock::now()};
        work.FieldColour = Kept(mark.Colour);
        work.FieldHover = mark.Text.toStdString();
        for (const TLogMarks::TLines& band : log.Bands())
            work.Bands.push_back({band.First, band.Count, Kept(band.Colour)});
        KeepWork(work, folder);
    });
}
