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

// The local paths a drag carries, as the system's bytes, or nothing when it carries anything
// other than local files. They come from the drag's own list of URIs, whose escapes keep every
// byte of a name: Qt's URLs decode them as UTF-8 and put U+FFFD for the bytes of a name that is
// none, so the name would no longer reach its file.
std::vector<std::string> LocalFilesOf(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    const QByteArray list = data->data(QStringLiteral("text/uri-list"));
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
                if (LocalFilesOf(drag->mimeData()).empty()) return false;
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                // The drag was taken as files; should their paths fail to come out, the drop is
                // still released once the failure box has said why.
                bool files = true;
                Guarded([&] {
                    std::vector<std::string> paths = LocalFilesOf(drop->mimeData());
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
    TDropHandler FHandler;
};

}  // namespace

void AcceptDroppedFiles(QWidget& window, TDropHandler handler) {
    auto* target = new TDropTarget(window, std::move(handler));
    window.setAcceptDrops(true);
    window.installEventFilter(target);
    for (QWidget* control : window.findChildren<QWidget*>()) control->installEventFilter(target);
}
