// A drag source for the end-to-end checks: a small window that, pressed, drags a list of file
// URIs as a file manager does, by the X server's drag-and-drop protocol, with the list's bytes as
// given (Qt's own URLs would re-encode them). Started as `drag_source URI...`; prints "ready"
// once its window shows and "dropped <action>" once the drag has ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Offers only "text/uri-list", its bytes exactly as given.
class TUriList : public QMimeData {
  public:
    explicit TUriList(QByteArray list) : FList(std::move(list)) {}
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& format) const override {
        return format == QStringLiteral("text/uri-list");
    }

  protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        return hasFormat(format) ? QVariant(FList) : QVariant();
    }

  private:
    QByteArray FList;
};

class TSource : public QWidget {
  public:
    explicit TSource(QByteArray list) : FList(std::move(list)) {
        setWindowTitle(QStringLiteral("Drag source"));
        setFixedSize(120, 120);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        drag->setMimeData(new TUriList(FList));
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
        std::printf("dropped %s\n", action == Qt::CopyAction   ? "copy"
                                    : action == Qt::MoveAction ? "move"
                                                               : "none");
        std::fflush(stdout);
    }
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

  private:
    QByteArray FList;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QByteArray list;
    for (int i = 1; i < argc; ++i) list += QByteArray(argv[i]) + "\r\n";
    TSource source(list);
    source.move(0, 0);
    source.show();
    return application.exec();
}
