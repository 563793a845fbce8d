// Moving a frameless window by dragging its face, as a title bar would be dragged.
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves the window of `face` when a press on the face asks for it. The window system's own move
// is used where it offers one; where it refuses (no window manager, the offscreen platform), the
// window follows the pointer from the press until the last button is released.
class TWindowMove : public QObject {
  public:
    explicit TWindowMove(QWidget* face);

    // Starts the move for a press at `globalPress` (desktop coordinates) on the face. Returns
    // at once in either case; never throws.
    void Start(const QPoint& globalPress);
    // True while the window follows the pointer by itself.
    bool Following() const { return FFollowing; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* FFace;
    bool FFollowing = false;
    // Where the press lay relative to the window's top-left corner; the move keeps it there.
    QPoint FGrip;
};
