#include "hash/WindowMove.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TWindowMove::TWindowMove(QWidget* face) : QObject(face), FFace(face) {
    face->installEventFilter(this);
}

void TWindowMove::Start(const QPoint& globalPress) {
    QWidget* window = FFace->window();
    // The press holds the pointer for the face; the system's move takes it over from there.
    if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove()) {
        FFollowing = false;
        return;
    }
    FFollowing = true;
    FGrip = globalPress - window->pos();
}

bool TWindowMove::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FFace || !FFollowing) return false;
    switch (event->type()) {
        case QEvent::MouseMove: {
            // The face keeps the pointer from the press on, wherever the pointer goes.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            FFace->window()->move(mouse->globalPosition().toPoint() - FGrip);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) FFollowing = false;
            return false;
        case QEvent::Hide:
            FFollowing = false;
            return false;
        default:
            return false;
    }
}
