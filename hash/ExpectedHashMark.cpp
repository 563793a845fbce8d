#include "ExpectedHashMark.h"

#include "Expectation.h"

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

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
    // Edits move, split and remove lines: the bands follow them.
    connect(log->document(), &QTextDocument::contentsChanged, this, [this] {
        if (FAny) Show();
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
            block.setUserState(state);
        FAny = FAny || state != -1;
    }
    Show();
}

TLogMarks::TColour TLogMarks::Colour(int line) const {
    const int state = FLog->document()->findBlockByNumber(line).userState();
    return state == MatchState      ? TColour::Match
           : state == MismatchState ? TColour::Mismatch
                                    : TColour::None;
}

void TLogMarks::Show() {
    QList<QTextEdit::ExtraSelection> bands;
    for (QTextBlock block = FLog->document()->begin(); block.isValid(); block = block.next()) {
        const int state = block.userState();
        if (state != MatchState && state != MismatchState) continue;
        QTextEdit::ExtraSelection band;
        band.cursor = QTextCursor(block);
        band.format.setBackground(state == MatchState ? MatchGround : MismatchGround);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        bands.push_back(band);
    }
    if (!FAny && bands.isEmpty()) return;
    FLog->setExtraSelections(bands);
}
