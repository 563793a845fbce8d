#include "ExpectedHashMark.h"

#include "Expectation.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include <cmath>

namespace {

// The grounds of the field when its digest matches the expected hash and when it does not:
// light enough that the digits stay as readable as on white.
const QColor MatchGround(0xB4, 0xEB, 0xAA);
const QColor MismatchGround(0xF8, 0xB4, 0xB0);

// A log line's block state: its band. Blocks start with -1, no band.
constexpr int MatchState = 1;
constexpr int MismatchState = 2;

// What the hover box takes beside its text: its frame and margins on either side, with room to
// spare, so the box stays within the window's width.
constexpr int TipFrameWidth = 16;

}  // namespace

TExpectedHashMark::TExpectedHashMark(QLineEdit* field)
    : FField(field), FPlainPalette(field->palette()) {}

void TExpectedHashMark::Show(TColour colour, const QString& text) {
    FState = {colour, text};
    QPalette palette = FPlainPalette;
    if (colour != TColour::None)
        palette.setColor(QPalette::Base, colour == TColour::Match ? MatchGround : MismatchGround);
    FField->setPalette(palette);
    FField->setToolTip(text.isEmpty() ? text
                                      : WrapToWidth(text, QToolTip::font(),
                                                    FField->window()->width() - TipFrameWidth));
}

void TExpectedHashMark::Show(const TCheck& check) {
    const TColour colour =
        check.Verdict == TVerdict::Match ? TColour::Match
        : check.Verdict == TVerdict::Mismatch || check.Verdict == TVerdict::Missing
            ? TColour::Mismatch
            : TColour::None;
    Show(colour, QString::fromLocal8Bit(CheckText(check)));
}

QString WrapToWidth(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A break between words leaves the blank at the end of the line, where it shows nothing.
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

TLogMarks::TLogMarks(QPlainTextEdit* log) : QObject(log), FLog(log) {
    log->viewport()->installEventFilter(this);
}

void TLogMarks::Mark(const std::vector<TLines>& lines) {
    QTextDocument* document = FLog->document();
    for (const TLines& marked : lines) {
        const int state = marked.Colour == TColour::Match      ? MatchState
                          : marked.Colour == TColour::Mismatch ? MismatchState
                                                               : -1;
        QTextBlock block = document->findBlockByNumber(marked.First);
        for (int i = 0; i < marked.Count && block.isValid(); ++i, block = block.next())
            block.setUserState(state);
        FAny = FAny || state != -1;
    }
    FLog->viewport()->update();
}

TLogMarks::TColour TLogMarks::Colour(int line) const {
    const int state = FLog->document()->findBlockByNumber(line).userState();
    return state == MatchState      ? TColour::Match
           : state == MismatchState ? TColour::Mismatch
                                    : TColour::None;
}

std::vector<TLogMarks::TLines> TLogMarks::Marked() const {
    std::vector<TLines> marked;
    if (!FAny) return marked;
    int line = 0;
    for (QTextBlock block = FLog->document()->begin(); block.isValid();
         block = block.next(), ++line) {
        const int state = block.userState();
        if (state != MatchState && state != MismatchState) continue;
        const TColour colour = state == MatchState ? TColour::Match : TColour::Mismatch;
        if (!marked.empty() && marked.back().Colour == colour &&
            marked.back().First + marked.back().Count == line)
            ++marked.back().Count;
        else
            marked.push_back({line, 1, colour});
    }
    return marked;
}

bool TLogMarks::eventFilter(QObject* watched, QEvent* event) {
    // Painted first, the log then paints its text and selection over the bands.
    if (FAny && event->type() == QEvent::Paint && watched == FLog->viewport()) PaintBands();
    return false;
}

void TLogMarks::PaintBands() {
    QWidget* viewport = FLog->viewport();
    const int height = viewport->height();
    // Between the document's margins, as the log's text lies.
    const int margin = static_cast<int>(FLog->document()->documentMargin());
    QPainter painter(viewport);
    for (QTextBlock block = FLog->cursorForPosition(QPoint(0, 0)).block(); block.isValid();
         block = block.next()) {
        if (!block.isVisible()) continue;
        const int top = FLog->cursorRect(QTextCursor(block)).top();
        if (top >= height) break;
        const int state = block.userState();
        if (state != MatchState && state != MismatchState) continue;
        // Every line the entry's line wraps into.
        const int lines = static_cast<int>(std::ceil(block.layout()->boundingRect().height()));
        painter.fillRect(QRect(margin, top, viewport->width() - 2 * margin, lines),
                         state == MatchState ? MatchGround : MismatchGround);
    }
}
