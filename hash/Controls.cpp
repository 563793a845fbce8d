#include "hash/Controls.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QString>

#include <algorithm>

void TClickCount::Press(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) FArmed = true;
}

bool TClickCount::Release(const QMouseEvent& event, const QSize& size) {
    // Another button let go during a left press leaves the press armed.
    if (event.button() != Qt::LeftButton || !FArmed) return false;
    // Disarmed wherever the release falls, so one press gives at most one click.
    FArmed = false;
    const QPoint at = event.position().toPoint();
    // Qt sends the release to the pressed control even when the mouse has left it. At a width of
    // 20, x from 0 to 19 counts and 20 does not.
    return at.x() >= 0 && at.y() >= 0 && at.x() < size.width() && at.y() < size.height();
}

TImage::TImage(const QRect& place, QWidget* parent) : TPictureWidget(place, parent) {}

void TImage::mousePressEvent(QMouseEvent* event) {
    event->accept();
    FClicks.Press(*event);
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Qt sends this in place of the second press; disarming makes the release that follows give no
    // Click.
    FClicks.DoubleClick();
    emit MouseDown(event->button(), event->modifiers(), event->position().toPoint());
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (FClicks.Release(*event, size())) emit Click();
}

TLabel::TLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    FClicks.Press(*event);
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    FClicks.DoubleClick();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (FClicks.Release(*event, size())) emit Click();
}

TPictureButton::TPictureButton(const QString& text, const QRect& place, QWidget* parent)
    : TPictureWidget(place, text, parent) {
    // In a dialog, Qt would otherwise let Enter press this button.
    setAutoDefault(false);
}

void TPictureButton::PaintOver(QPainter& painter) {
    // Held down, the button darkens a little, so that the press shows without moving or
    // stretching the picture.
    if (isDown()) painter.fillRect(QRect(QPoint(0, 0), Picture().Size()), QColor(0, 0, 0, 48));
}

namespace {

// A label's height: one line of Tahoma at 8 points, as the windows are laid out. Some Tahomas
// report a tighter line; the label keeps the layout's height all the same.
constexpr int LabelLineHeight = 13;

}  // namespace

TLabel* MakeLabel(const QString& text, const QPoint& place, QWidget* parent, const QFont& font,
                  const QColor& colour, std::optional<QColor> ground) {
    auto* label = new TLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    if (ground) palette.setColor(QPalette::Window, *ground);
    label->setPalette(palette);
    // Without a ground the label paints no background of its own.
    label->setAutoFillBackground(ground.has_value());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Must follow setFont, as the size comes from the text in that font. A height of 11 is then
    // raised to 13, and 15 stays.
    label->adjustSize();
    label->setGeometry(
        QRect(place, QSize(label->width(), std::max(label->height(), LabelLineHeight))));
    return label;
}
