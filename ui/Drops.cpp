#include "Drops.h"

#include "Application.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// The local paths a drag carries, or nothing when it carries anything other than local files.
QStringList LocalFilesOf(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        paths.push_back(url.toLocalFile());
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
                if (LocalFilesOf(drag->mimeData()).isEmpty()) return false;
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
                    QStringList paths = LocalFilesOf(drop->mimeData());
                    files = !paths.isEmpty();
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
