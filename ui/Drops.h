// Dropped files: a window accepts local files dragged onto it from the shell and hands their
// paths to its handler.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The files of one drop, in the order that the drag source listed them.
class TDroppedFiles {
  public:
    explicit TDroppedFiles(QStringList paths) : FPaths(std::move(paths)) {}

    // Returns the number of files dropped.
    int Count() const { return FPaths.size(); }
    // Returns the full path of file `index` (0 to Count() - 1), whole however long it is.
    // Returns "" past the end.
    QString Path(int index) const { return FPaths.value(index); }
    // Returns the full paths of the files dropped, in their order.
    const QStringList& Paths() const { return FPaths; }

  private:
    QStringList FPaths;
};

using TDropHandler = std::function<void(const TDroppedFiles&)>;

// Makes `window` a target for files dropped from the shell, on its face and on every control it
// holds at the time of the call. A drag that carries only local files is offered a copy; any
// other drag is left to the control under the pointer (a text field still takes dropped text).
// On a drop `handler` runs under Guarded with the files, and afterwards the drop is released
// (accepted, so the source knows that it is done) on every path out of the handler. Holds for
// the life of `window`. Never throws.
void AcceptDroppedFiles(QWidget& window, TDropHandler handler);
