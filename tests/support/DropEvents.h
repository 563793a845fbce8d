// A drop of files as the shell's drag ends it, sent to a widget: enter, move and drop.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <initializer_list>

// Drags `paths` onto `target` and drops them there; returns whether the drag was taken and the
// drop accepted as a copy, which is how the source learns it was released.
inline bool SendFileDrop(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    bool taken = true;
    for (QDropEvent* event : std::initializer_list<QDropEvent*>{&enter, &move, &drop}) {
        event->ignore();
        QApplication::sendEvent(target, event);
        taken = taken && event->isAccepted() && event->dropAction() == Qt::CopyAction;
    }
    return taken;
}
