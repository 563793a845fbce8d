#include "ExpectedHashMark.h"

#include "Expectation.h"

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

namespace {

// The grounds of the field when its digest matches the expected hash and when it does not:
// light enough that the digits stay as readable as on white.
const QColor MatchGround(0xB4, 0xEB, 0xAA);
const QColor MismatchGround(0xF8, 0xB4, 0xB0);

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
    const TColour colour = check.Verdict == TVerdict::Match      ? TColour::Match
                           : check.Verdict == TVerdict::Mismatch ? TColour::Mismatch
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
