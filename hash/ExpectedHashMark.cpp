#include "hash/ExpectedHashMark.h"

#include "expect/Expectation.h"

#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The grounds of the field when its digest matches the expected hash and when it does not:
// light enough that the digits stay as readable as on white.
const QColor MatchGround(0xB4, 0xEB, 0xAA);
const QColor MismatchGround(0xF8, 0xB4, 0xB0);
// The same on a dark field (a dark or high-contrast scheme), whose light digits stay as readable.
const QColor DarkMatchGround(0x1C, 0x4A, 0x18);
const QColor DarkMismatchGround(0x5C, 0x16, 0x14);

// The ground of `colour` (Match or Mismatch) on a field whose plain colours are `plain`.
QColor Ground(TExpectedHashMark::TColour colour, const QPalette& plain) {
    const bool dark = plain.color(QPalette::Base).lightness() < 128;
    if (colour == TExpectedHashMark::TColour::Match) return dark ? DarkMatchGround : MatchGround;
    return dark ? DarkMismatchGround : MismatchGround;
}

// A log line's block state: its band, and whether an entry starts on it. Blocks start with -1,
// no band.
constexpr int MatchState = 1;
constexpr int MismatchState = 2;
constexpr int BandStates = 3;
constexpr int EntryStart = 4;

// The shape at the digest field's right end: a square a little smaller than a digit is high,
// clear of the field's frame, with the room kept for it beside the text.
constexpr int FieldMarkSize = 11;
constexpr int FieldMarkInset = 4;
constexpr int FieldMarkRoom = FieldMarkSize + FieldMarkInset + 2;

// The log's margin: room for a shape as high as a line's digits, with a pixel either side.
constexpr int LogMarginWidth = 12;
constexpr int LogMarkSize = 9;

// What the hover box takes beside its text: its frame and margins on either side, with room to
// spare, so the box stays within the window's width.
constexpr int TipFrameWidth = 16;

}  // namespace

TExpectedHashMark::TExpectedHashMark(TDigestEdit* field)
    : FField(field), FPlainPalette(field->palette()) {}

void TExpectedHashMark::Show(TColour colour, const QString& text) {
    FState = {colour, text};
    QPalette palette = FPlainPalette;
    if (colour != TColour::None) palette.setColor(QPalette::Base, Ground(colour, FPlainPalette));
    FField->setPalette(palette);
    FField->SetMark(colour);
    if (FField->accessibleDescription() != text) {
        FField->setAccessibleDescription(text);
        // Screen readers hear of it as of a change of the text; Qt says nothing of it itself.
        QAccessibleEvent changed(FField, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    FField->setToolTip(text.isEmpty() ? text
                                      : WrapToWidth(text, QToolTip::font(),
                                                    FField->window()->width() - TipFrameWidth));
}

TExpectedHashMark::TColour TExpectedHashMark::ColourOf(TVerdict verdict) {
    switch (verdict) {
        case TVerdict::Match:
            return TColour::Match;
        case TVerdict::Mismatch:
        case TVerdict::Missing:
            return TColour::Mismatch;
        case TVerdict::Unchecked:
        case TVerdict::NotListed:
            break;
    }
    return TColour::None;
}

void TExpectedHashMark::Show(const TCheck& check) {
    Show(ColourOf(check.Verdict), QString::fromLocal8Bit(CheckText(check)));
}

void DrawVerdictMark(QPainter& painter, const QRectF& box, TExpectedHashMark::TColour colour,
                     const QColor& ink) {
    if (colour == TExpectedHashMark::TColour::None) return;
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(side, side) / 2, QSizeF(side, side));
    const auto at = [&](qreal x, qreal y) {
        return square.topLeft() + QPointF(x * square.width(), y * square.height());
    };
    QPainterPath shape;
    if (colour == TExpectedHashMark::TColour::Match) {
        shape.moveTo(at(0.08, 0.55));
        shape.lineTo(at(0.38, 0.85));
        shape.lineTo(at(0.92, 0.18));
    } else {
        shape.moveTo(at(0.15, 0.15));
        shape.lineTo(at(0.85, 0.85));
        shape.moveTo(at(0.85, 0.15));
        shape.lineTo(at(0.15, 0.85));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pixels wide at the shape's smallest, so that it reads as well as the text beside it.
    painter.setPen(
        QPen(ink, std::max<qreal>(2, side / 5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

TDigestEdit::TDigestEdit(QWidget* parent) : QLineEdit(parent) {}

void TDigestEdit::SetMark(TExpectedHashMark::TColour colour) {
    if (colour == FMark) return;
    FMark = colour;
    setTextMargins(0, 0, colour == TExpectedHashMark::TColour::None ? 0 : FieldMarkRoom, 0);
    update();
}

QRect TDigestEdit::MarkPlace() const {
    return QRect(width() - FieldMarkInset - FieldMarkSize, (height() - FieldMarkSize) / 2,
                 FieldMarkSize, FieldMarkSize);
}

void TDigestEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (FMark == TExpectedHashMark::TColour::None) return;
    QPainter painter(this);
    DrawVerdictMark(painter, MarkPlace(), FMark, palette().color(QPalette::Text));
}

TLogMemo::TLogMemo(QWidget* parent) : QPlainTextEdit(parent), FMargin(new QWidget(this)) {
    FMargin->hide();
    FMargin->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The margin moves with the text, line for line.
    connect(this, &QPlainTextEdit::updateRequest, FMargin, [this] { FMargin->update(); });
}

void TLogMemo::SetMarginWidth(int width) {
    if (width == FMarginWidth) return;
    FMarginWidth = width;
    setViewportMargins(width, 0, 0, 0);
    FMargin->setVisible(width > 0);
    const QRect inside = contentsRect();
    FMargin->setGeometry(inside.left(), inside.top(), width, inside.height());
}

void TLogMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect inside = contentsRect();
    FMargin->setGeometry(inside.left(), inside.top(), FMarginWidth, inside.height());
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

TLogMarks::TLogMarks(TLogMemo* log) : QObject(log), FLog(log) {
    log->viewport()->installEventFilter(this);
    log->Margin()->installEventFilter(this);
    // An emptied log (cleared, or its text all removed) loses its margin with its marks.
    connect(log->document(), &QTextDocument::contentsChanged, this, [this] {
        if (FAny && FLog->document()->isEmpty()) {
            FAny = false;
            FLog->SetMarginWidth(0);
        }
    });
}

void TLogMarks::Mark(const std::vector<TLines>& lines) {
    QTextDocument* document = FLog->document();
    for (const TLines& marked : lines) {
        const int state = marked.Colour == TColour::Match      ? MatchState
                          : marked.Colour == TColour::Mismatch ? MismatchState
                                                               : -1;
        QTextBlock block = document->findBlockByNumber(marked.First);
        for (int i = 0; i < marked.Count && block.isValid(); ++i, block = block.next())
            block.setUserState(i == 0 && state != -1 ? state | EntryStart : state);
        FAny = FAny || state != -1;
    }
    if (FAny) FLog->SetMarginWidth(LogMarginWidth);
    FLog->viewport()->update();
    FLog->Margin()->update();
}

TLogMarks::TColour TLogMarks::Colour(int line) const {
    const int state = FLog->document()->findBlockByNumber(line).userState() & BandStates;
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
        if (state < 0 ||
            ((state & BandStates) != MatchState && (state & BandStates) != MismatchState))
            continue;
        const TColour colour =
            (state & BandStates) == MatchState ? TColour::Match : TColour::Mismatch;
        // Each entry is lines of its own, so that Mark gives each its shape again.
        if (!(state & EntryStart) && !marked.empty() && marked.back().Colour == colour &&
            marked.back().First + marked.back().Count == line)
            ++marked.back().Count;
        else
            marked.push_back({line, 1, colour});
    }
    return marked;
}

bool TLogMarks::eventFilter(QObject* watched, QEvent* event) {
    // Painted first, the log then paints its text and selection over the bands.
    if (FAny && event->type() == QEvent::Paint) {
        if (watched == FLog->viewport()) PaintBands();
        if (watched == FLog->Margin()) PaintMargin();
    }
    return false;
}

void TLogMarks::ForMarkedInSight(
    const std::function<void(const QTextBlock& block, int top, int rows, int state)>& line) {
    const int height = FLog->viewport()->height();
    for (QTextBlock block = FLog->cursorForPosition(QPoint(0, 0)).block(); block.isValid();
         block = block.next()) {
        if (!block.isVisible()) continue;
        const int top = FLog->cursorRect(QTextCursor(block)).top();
        if (top >= height) break;
        const int state = block.userState();
        if (state < 0 ||
            ((state & BandStates) != MatchState && (state & BandStates) != MismatchState))
            continue;
        // Every line the entry's line wraps into.
        line(block, top, static_cast<int>(std::ceil(block.layout()->boundingRect().height())),
             state);
    }
}

void TLogMarks::PaintBands() {
    QWidget* viewport = FLog->viewport();
    // Between the document's margins, as the log's text lies; on the left from the log's margin
    // on, where the band goes on beside the shape.
    const int margin = static_cast<int>(FLog->document()->documentMargin());
    const int left = FLog->Margin()->isVisible() ? 0 : margin;
    QPainter painter(viewport);
    ForMarkedInSight([&](const QTextBlock&, int top, int rows, int state) {
        painter.fillRect(
            QRect(left, top, viewport->width() - margin - left, rows),
            Ground((state & BandStates) == MatchState ? TColour::Match : TColour::Mismatch,
                   FLog->palette()));
    });
}

void TLogMarks::PaintMargin() {
    QWidget* margin = FLog->Margin();
    QPainter painter(margin);
    painter.fillRect(margin->rect(), FLog->palette().color(QPalette::Base));
    const QColor ink = FLog->palette().color(QPalette::Text);
    // The margin lies beside the viewport, line for line.
    ForMarkedInSight([&](const QTextBlock& block, int top, int rows, int state) {
        const bool match = (state & BandStates) == MatchState;
        painter.fillRect(QRect(0, top, margin->width(), rows),
                         Ground(match ? TColour::Match : TColour::Mismatch, FLog->palette()));
        if (!(state & EntryStart)) return;
        const qreal lineHeight = std::ceil(block.layout()->lineAt(0).height());
        DrawVerdictMark(painter,
                        QRectF((margin->width() - LogMarkSize) / 2.0,
                               top + (lineHeight - LogMarkSize) / 2.0, LogMarkSize, LogMarkSize),
                        match ? TColour::Match : TColour::Mismatch, ink);
    });
}
