// The drop service over Qt's drag-and-drop events, on a plain window with a text field.
#include "ui/Drops.h"

#include "platform/Exceptions.h"
#include "support/ScriptedDialogs.h"
#include "ui/Application.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// What a drag source learns from the three steps of one drag ending on `target`.
struct TDragResult {
    bool Entered = false;   // the drag was offered a copy on entering
    bool Released = false;  // the drop was accepted as a copy
};

// Plays a whole drag by sending enter, move and drop straight to `target`, at its centre and with
// the same data. All three are sent even when the enter is refused, so Entered and Released are
// judged independently.
TDragResult DragAndDrop(QWidget* target, const QMimeData& data) {
    const QPoint at = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    for (QDropEvent* event : std::initializer_list<QDropEvent*>{&enter, &move, &drop}) {
        // Clears any acceptance beforehand, so that an accepted event afterwards was accepted by
        // whoever handled it.
        event->ignore();
        QApplication::sendEvent(target, event);
    }
    // Acceptance alone is not enough: the source also offers move and link, and an accepted move
    // could make it remove the original files.
    return {enter.isAccepted() && enter.dropAction() == Qt::CopyAction,
            drop.isAccepted() && drop.dropAction() == Qt::CopyAction};
}

// The caller owns the result, as the drag events only point at their data; the tests hold it in a
// unique_ptr that outlives the drag.
QMimeData* Files(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

class DropsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetApplicationTitle("Drops");
        Field = new QLineEdit(&Window);
        AcceptDroppedFiles(Window, [this](const TDroppedFiles& drop) {
            for (int i = 0; i < drop.Count(); ++i) Received.push_back(drop.Path(i));
            EXPECT_EQ(drop.Path(drop.Count()), "");
            if (Throw) Throw();
        });
        Window.show();
    }

    TScriptedDialogs Dialogs;
    QWidget Window;
    QLineEdit* Field = nullptr;
    std::vector<std::string> Received;
    std::function<void()> Throw;
};

TEST_F(DropsTest, TheHandlerGetsEveryPathInOrderAndTheDropIsReleased) {
    const QStringList paths = {"/tmp/b", "/tmp/a folder/a", "/tmp/c"};
    std::unique_ptr<QMimeData> data(Files(paths));
    const TDragResult result = DragAndDrop(&Window, *data);
    EXPECT_TRUE(result.Entered);
    EXPECT_TRUE(result.Released);
    EXPECT_EQ(Received, (std::vector<std::string>{"/tmp/b", "/tmp/a folder/a", "/tmp/c"}));
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// The paths are the bytes that the drag's list of URIs escapes, also where they are no UTF-8
// (Qt's own URLs would put U+FFFD in their place), as file managers write that list.
TEST_F(DropsTest, PathsAreTheBytesThatTheListEscapes) {
    QMimeData data;
    data.setData("text/uri-list",
                 "# dragged from a file manager\r\n"
                 "file:///tmp/%FF%FE%20latin1%20bad.txt\r\n"
                 "file://localhost/tmp/caf%C3%A9\r\n"
                 "file:/tmp/100%25\n");
    const TDragResult result = DragAndDrop(&Window, data);
    EXPECT_TRUE(result.Entered);
    EXPECT_TRUE(result.Released);
    EXPECT_EQ(Received, (std::vector<std::string>{"/tmp/\xFF\xFE latin1 bad.txt",
                                                  "/tmp/caf\xC3\xA9", "/tmp/100%"}));
}

TEST_F(DropsTest, TheDropIsReleasedWhateverTheHandlerThrows) {
    // The silent failure gives no box, a message gains its full stop ("No luck" becomes "No
    // luck."), and a thrown int, which has no message, gives a general text.
    const struct {
        const char* Kind;
        std::function<void()> Throw;
        std::vector<TRecordedBox> Boxes;
    } cases[] = {
        {"silent", [] { throw EAbort(); }, {}},
        {"failure",
         [] { throw Exception("No luck"); },
         {{TRecordedBox::Failure, "Drops", "No luck."}}},
        {"foreign", [] { throw 42; }, {{TRecordedBox::Failure, "Drops", "Unknown failure."}}},
    };
    for (const auto& [kind, thrower, boxes] : cases) {
        SCOPED_TRACE(kind);
        Throw = thrower;
        // The recorder lives for the whole test, so without this a case would also see the boxes
        // of the one before.
        Dialogs.Boxes.clear();
        std::unique_ptr<QMimeData> data(Files({"/tmp/x"}));
        EXPECT_TRUE(DragAndDrop(&Window, *data).Released);
        EXPECT_EQ(Dialogs.Boxes, boxes);
    }
}

TEST_F(DropsTest, FilesOnAFieldComeToTheHandlerWhileTextStaysTheFields) {
    std::unique_ptr<QMimeData> files(Files({"/tmp/x"}));
    EXPECT_TRUE(DragAndDrop(Field, *files).Released);
    EXPECT_EQ(Received, std::vector<std::string>{"/tmp/x"});
    EXPECT_TRUE(Field->text().isEmpty());

    QMimeData text;
    text.setText("dropped text");
    QMimeData web;
    web.setUrls({QUrl("http://127.0.0.1/file"), QUrl::fromLocalFile("/tmp/y")});
    // A file on another machine and an escaped zero byte name no local file.
    QMimeData remote;
    remote.setData("text/uri-list", "file:///tmp/y\r\nfile://elsewhere.example/tmp/z\r\n");
    QMimeData zero;
    zero.setData("text/uri-list", "file:///tmp/a%00b\r\n");
    for (QMimeData* other : {&text, &web, &remote, &zero}) {
        EXPECT_FALSE(DragAndDrop(&Window, *other).Entered);
        EXPECT_FALSE(DragAndDrop(&Window, *other).Released);
    }
    EXPECT_EQ(Received, std::vector<std::string>{"/tmp/x"})
        << "only drags of local files reach the handler";
}

// Drags from other programs come to the window in the one data object that Qt keeps for all of
// them, its contents those of the drag under way: each drag is read as its own however its events
// come, and the drop hands over the files that it carries itself.
TEST_F(DropsTest, EachDragInTheOneDataObjectIsReadAsItsOwn) {
    enum TStep { Files, Text, Enter, Move, Leave, Drop };
    const struct {
        const char* Kind;
        std::vector<TStep> Steps;
        std::vector<bool> Taken;  // per event, whether it was offered or released as a copy
        std::vector<std::string> Received;
    } cases[] = {
        {"a drag enters without the last one leaving",
         {Files, Enter, Move, Text, Enter, Move, Files, Enter, Move, Drop},
         {true, true, false, false, true, true, true},
         {"/tmp/b"}},
        {"a drag leaves and another enters",
         {Text, Enter, Move, Leave, Files, Enter, Move, Drop},
         {false, false, true, true, true},
         {"/tmp/a"}},
        {"a drop without an enter after a drag whose end went unseen",
         {Files, Enter, Move, Files, Drop},
         {true, true, true},
         {"/tmp/b"}},
        {"a drop of text without an enter after a drag of files",
         {Files, Enter, Move, Text, Drop},
         {true, true, false},
         {}},
    };
    for (const auto& [kind, steps, taken, received] : cases) {
        SCOPED_TRACE(kind);
        Received.clear();
        QMimeData data;
        int files = 0;
        std::vector<bool> got;
        const QPoint at = Window.rect().center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        for (const TStep step : steps) {
            switch (step) {
                case Files:
                    data.clear();
                    data.setUrls({QUrl::fromLocalFile(files++ == 0 ? "/tmp/a" : "/tmp/b")});
                    continue;
                case Text:
                    data.clear();
                    data.setText("dropped text");
                    continue;
                case Leave: {
                    QDragLeaveEvent leave;
                    QApplication::sendEvent(&Window, &leave);
                    continue;
                }
                default:
                    break;
            }
            QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QDropEvent* event = step == Enter ? &enter : step == Move ? &move : &drop;
            event->ignore();
            QApplication::sendEvent(&Window, event);
            got.push_back(event->isAccepted() && event->dropAction() == Qt::CopyAction);
        }
        EXPECT_EQ(got, taken);
        EXPECT_EQ(Received, received);
    }
}

// A drag of thousands of files is read as it enters and at the drop, not at each move.
TEST_F(DropsTest, TheMovesOfADragReadNothingMore) {
    class TCountedData : public QMimeData {
      public:
        mutable int Reads = 0;

      protected:
        QVariant retrieveData(const QString& type, QMetaType meta) const override {
            if (type == "text/uri-list") ++Reads;
            return QMimeData::retrieveData(type, meta);
        }
    } data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a"), QUrl::fromLocalFile("/tmp/b")});
    const QPoint at = Window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window, &enter);
    for (int i = 0; i < 10; ++i) {
        QDragMoveEvent move(at + QPoint(i, 0), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&Window, &move);
        EXPECT_TRUE(move.isAccepted());
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window, &drop);
    EXPECT_EQ(data.Reads, 2);
    EXPECT_EQ(Received, (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
}

}  // namespace
