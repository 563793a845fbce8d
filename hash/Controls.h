// The controls that Sumstone's skinned windows are drawn from: pictures, labels, picture buttons.
#pragma once

#include "ui/SkinPicture.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QWidget>

#include <optional>

class QMouseEvent;
class QPainter;
class QString;

// Counts clicks the way the windows' controls count them: a press of the left button and its
// release inside the control make one click. The second press of a double click counts as a
// press but starts no click of its own, so a double click is one click.
class TClickCount {
  public:
    void Press(const QMouseEvent& event);
    void DoubleClick() { FArmed = false; }
    // True when `event` completes a click on a control of `size`.
    bool Release(const QMouseEvent& event, const QSize& size);

  private:
    bool FArmed = false;
};

// A picture that takes the mouse over the whole control, also where the picture is smaller than
// the control and what lies behind shows through.
class TImage : public TPictureWidget<QWidget> {
    Q_OBJECT
  public:
    TImage(const QRect& place, QWidget* parent);

  signals:
    // Any button pressed on the control, the second press of a double click included;
    // `position` is in the control's coordinates.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& position);
    void Click();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TClickCount FClicks;
};

// A text label. It takes the presses on its text (they never reach what lies behind it) and
// never takes the keyboard focus.
class TLabel : public QLabel {
    Q_OBJECT
  public:
    TLabel(const QString& text, QWidget* parent);

  signals:
    void Click();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TClickCount FClicks;
};

// Returns a label at `place` in `font` that takes its size from its text, at least one line of
// the windows' layout high, in `colour`, on `ground` or, without one, on whatever lies behind it.
// Never throws but for memory.
TLabel* MakeLabel(const QString& text, const QPoint& place, QWidget* parent, const QFont& font,
                  const QColor& colour, std::optional<QColor> ground);

// A button drawn as its picture, which carries its caption. It never takes the keyboard focus;
// its text names it to accessibility tools.
class TPictureButton : public TPictureWidget<QPushButton> {
    Q_OBJECT
  public:
    TPictureButton(const QString& text, const QRect& place, QWidget* parent);

  protected:
    void PaintOver(QPainter& painter) override;
};
