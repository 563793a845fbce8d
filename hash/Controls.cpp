#include "Controls.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QString>

void TClickCount::Press(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) FArmed = true;
}

bool TClickCount::Release(const QMouseEvent& event, const QSize& size) {
    if (event.button() != Qt::LeftButton || !FArmed) return false;
    FArmed = false;
    const QPoint at = event.position().toPoint();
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
    setAutoDefault(false);
}

void TPictureButton::PaintOver(QPainter& painter) {
    // Held down, the button darkens a little, so that the press shows without moving or
    // stretching the picture.
    if (isDown()) painter.fillRect(QRect(QPoint(0, 0), Picture().Size()), QColor(0, 0, 0, 48));
}
