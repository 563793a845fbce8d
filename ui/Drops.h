// Dropped files: a window accepts local files dragged onto it from the shell and hands their
// paths to its handler.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

// The files of one drop, in the order that the drag source listed them.
class TDroppedFiles {
  public:
    explicit TDroppedFiles(std::vector<std::string> paths) : FPaths(std::move(paths)) {}

    // Returns the number of files dropped.
    int Count() const { return static_cast<int>(FPaths.size()); }
    // Returns the full path of file `index` (0 to Count() - 1) as the system's bytes, whole
    // however long it is and byte for byte as the drag source gave it, also where it is no
    // UTF-8. Returns "" past the end.
    std::string Path(int index) const {
        return index >= 0 && index < Count() ? FPaths[static_cast<size_t>(index)] : std::string();
    }
    // Returns the full paths of the files dropped, in their order.
    const std::vector<std::string>& Paths() const { return FPaths; }

  private:
    std::vector<std::string> FPaths;
};

using TDropHandler = std::function<void(const TDroppedFiles&)>;

// Makes `window` a target for files dropped from the shell, on its face and on every control it
// holds at the time of the call. A drag that carries only local files is offered a copy; any
// other drag is left to the control under the pointer (a text field still takes dropped text).
// On a drop `handler` runs under Guarded with the files, and afterwards the drop is released
// (accepted, so the source knows that it is done) on every path out of the handler. Holds for
// the life of `window`. Never throws.
void AcceptDroppedFiles(QWidget& window, TDropHandler handler);
