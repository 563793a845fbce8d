// The controls that Sumstone's skinned windows are drawn from: pictures, labels, picture buttons.
#pragma once

#include "SkinPicture.h"

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QWidget>

class QMouseEvent;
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

// A picture drawn at its natural size at the top-left corner of the control, never stretched
// (on a screen scaled above 1 it is drawn from its double-size drawing at that size); where the
// picture is smaller than the control, whatever lies behind shows through, and the whole control
// still takes the mouse. It never takes the keyboard focus.
class TImage : public QWidget {
    Q_OBJECT
  public:
    TImage(const QRect& place, QWidget* parent);

    // Shows the carried JPEG at `path`, with its double-size drawing where one is carried.
    // Throws Exception, naming the path, when either cannot be read or decoded; the control then
    // shows nothing.
    void LoadPicture(const QString& path);
    const QImage& Picture() const { return FPicture.Natural(); }

  signals:
    // Any button pressed on the control, the second press of a double click included;
    // `position` is in the control's coordinates.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& position);
    void Click();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TSkinPicture FPicture;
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

// A button drawn as its picture, which carries its caption. It works with the mouse only and
// never takes the keyboard focus; its text names it to accessibility tools.
class TPictureButton : public QPushButton {
    Q_OBJECT
  public:
    TPictureButton(const QString& text, const QRect& place, QWidget* parent);

    // Shows the carried JPEG at `path`, with its double-size drawing where one is carried.
    // Throws Exception, naming the path, when either cannot be read or decoded; the button then
    // shows nothing but still works.
    void LoadPicture(const QString& path);
    const QImage& Picture() const { return FPicture.Natural(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TSkinPicture FPicture;
};
