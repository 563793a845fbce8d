// A drop of files as the shell's drag ends it, sent to a widget: enter, move and drop.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <initializer_list>
#include <string>
#include <vector>

// Drags `data` onto `target` and drops it there; returns whether the drag was taken and the drop
// accepted as a copy, which is how the source learns it was released.
inline bool SendDropOf(QWidget* target, const QMimeData& data) {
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

// Drags `paths` onto `target` and drops them there (SendDropOf), as Qt's URLs of them.
inline bool SendFileDrop(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    return SendDropOf(target, data);
}

// Drags the files at `paths`, the system's bytes, onto `target` and drops them there
// (SendDropOf), as a file manager lists them: each byte that a URI may not hold written as %XX,
// also where the name is no UTF-8.
inline bool SendFileDrop(QWidget* target, const std::vector<std::string>& paths) {
    QByteArray list;
    for (const std::string& path : paths) {
        const QByteArray bytes = QByteArray::fromStdString(path);
        list += "file://" + bytes.toPercentEncoding("/") + "\r\n";
    }
    QMimeData data;
    data.setData("text/uri-list", list);
    return SendDropOf(target, data);
}
