#include "ui/Drops.h"

#include "platform/FileUri.h"
#include "ui/Application.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The list of URIs that a drag carries, empty when it carries none.
QByteArray UriListOf(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    return data->data(QStringLiteral("text/uri-list"));
}

// The local paths in a drag's list of URIs, as the system's bytes, or nothing when it names
// anything other than local files. The list's escapes keep every byte of a name: Qt's URLs
// decode them as UTF-8 and put U+FFFD for the bytes of a name that is none, so the name would
// no longer reach its file.
std::vector<std::string> LocalFilesIn(const QByteArray& list) {
    std::vector<std::string> paths;
    for (const std::string& uri :
         UrisInList(std::string_view(list.constData(), static_cast<size_t>(list.size())))) {
        std::optional<std::string> path = LocalPathOfUri(uri);
        if (!path) return {};
        paths.push_back(std::move(*path));
    }
    return paths;
}

// Watches the window and its controls for drags of files and turns a drop into a handler call.
class TDropTarget : public QObject {
  public:
    TDropTarget(QWidget& window, TDropHandler handler)
        : QObject(&window), FHandler(std::move(handler)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (event->type() == QEvent::DragEnter || drag->mimeData() != FDragged) {
                    Forget();
                    FDraggedList = UriListOf(drag->mimeData());
                    FDraggedFiles = LocalFilesIn(FDraggedList);
                    FDragged = drag->mimeData();
                }
                if (FDraggedFiles.empty()) return false;
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                return true;
            }
            case QEvent::DragLeave:
                Forget();
                return QObject::eventFilter(watched, event);
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                // The drag was taken as files; should their paths fail to come out, the drop is
                // still released once the failure box has said why.
                bool files = true;
                Guarded([&] {
                    const QByteArray list = UriListOf(drop->mimeData());
                    std::vector<std::string> paths = FDragged && list == FDraggedList
                                                         ? std::move(FDraggedFiles)
                                                         : LocalFilesIn(list);
                    Forget();
                    files = !paths.empty();
                    if (files) FHandler(TDroppedFiles(std::move(paths)));
                });
                if (!files) return false;
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

  private:
    void Forget() {
        FDragged = nullptr;
        FDraggedList.clear();
        FDraggedFiles.clear();
    }

    TDropHandler FHandler;
    // The drag over the window, its list of URIs and the local files in it, read as it entered:
    // its data stays as it is until it ends, and a drag of thousands of files would otherwise be
    // read again at each move of the mouse. The drop fetches its list all the same, and takes
    // the files read at the enter only where it is the same list: drags from other programs
    // come in the one data object that Qt keeps for all of them, so after a drag whose end the
    // window never saw (its drop refused while busy, a source gone) the next one may move over
    // the window looking like it, and only the drop's own list names its files.
    const QMimeData* FDragged = nullptr;
    QByteArray FDraggedList;
    std::vector<std::string> FDraggedFiles;
};

}  // namespace

void AcceptDroppedFiles(QWidget& window, TDropHandler handler) {
    auto* target = new TDropTarget(window, std::move(handler));
    window.setAcceptDrops(true);
    window.installEventFilter(target);
    for (QWidget* control : window.findChildren<QWidget*>()) control->installEventFilter(target);
}
