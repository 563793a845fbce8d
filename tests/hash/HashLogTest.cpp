// The hash log written in batches, as a drop writes it.
#include "hash/ExpectedHashMark.h"
#include "hash/HashLog.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPlainTextEdit>
#include <QPoint>
#include <QScrollBar>
#include <QTextOption>
#include <QWidget>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A log laid out as the hash window lays out its own.
void LayOutAsTheWindowsLog(QPlainTextEdit& log, int width) {
    log.setGeometry(10, 72, width, 233);
    log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

struct TBatches {
    const char* Name;
    std::vector<int> Entries;  // the entries of each batch
    int Width;                 // the log's width in pixels
    bool Typed;                // the user typed a line, with no break after it, first
    bool ScrolledUp;           // the user scrolled to the top before each batch
};

void PrintTo(const TBatches& batches, std::ostream* out) { *out << batches.Name; }

class HashLogTest : public ::testing::TestWithParam<TBatches> {};

// However many lines a batch puts out of sight, the log ends as the log's own scrolling to its end
// leaves it: the same lines in sight, drawn the same, its end where the widget puts it.
TEST_P(HashLogTest, EachBatchEndsScrolledAsTheLogsOwnScrollingLeavesIt) {
    const TBatches& batches = GetParam();
    QWidget window;
    window.resize(batches.Width + 20, 320);
    auto* memo = new TLogMemo(&window);
    LayOutAsTheWindowsLog(*memo, batches.Width);
    THashLog log(memo);
    // The widget's own way to the end: the batch's text at the end, then the cursor into sight.
    QWidget referenceWindow;
    referenceWindow.resize(window.size());
    auto* reference = new QPlainTextEdit(&referenceWindow);
    LayOutAsTheWindowsLog(*reference, batches.Width);
    if (batches.Typed) {
        memo->setPlainText("typed by the user");
        reference->setPlainText("typed by the user");
    }
    window.show();
    referenceWindow.show();

    int entry = 0;
    for (const int count : batches.Entries) {
        if (batches.ScrolledUp) {
            memo->verticalScrollBar()->setValue(0);
            reference->verticalScrollBar()->setValue(0);
        }
        for (int i = 0; i < count; ++i, ++entry) {
            // Every seventh path is long enough to wrap.
            log.Queue("Checked the file: /home/user/Downloads/file" + std::to_string(entry) +
                      (entry % 7 == 0 ? std::string(70, 'x') : std::string()) + ".bin");
            log.Queue("MD5 hash: 900150983CD24FB0D6963F7D28E17F72");
            log.Queue(std::string(40, '-'));
        }
        log.Write();
        const QString written = memo->toPlainText();
        reference->moveCursor(QTextCursor::End);
        reference->insertPlainText(written.mid(reference->toPlainText().size()));
        reference->ensureCursorVisible();

        SCOPED_TRACE("after " + std::to_string(entry) + " entries");
        ASSERT_EQ(written, reference->toPlainText());
        EXPECT_EQ(memo->cursorForPosition(QPoint(0, 0)).blockNumber(),
                  reference->cursorForPosition(QPoint(0, 0)).blockNumber());
        EXPECT_EQ(memo->cursorRect(), reference->cursorRect());
        EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect()));
        EXPECT_EQ(memo->viewport()->grab().toImage(), reference->viewport()->grab().toImage());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, HashLogTest,
    ::testing::Values(TBatches{"OneEntry", {1}, 320, false, false},
                      TBatches{"AboutAPage", {3, 1, 2}, 320, false, false},
                      TBatches{"ManyPagesAtOnce", {400}, 320, false, false},
                      TBatches{"ManyPagesThenFewThenMany", {300, 1, 2, 300}, 320, false, false},
                      TBatches{"NarrowSoEveryPathWraps", {150, 150}, 120, false, false},
                      TBatches{"AfterALineTheUserTyped", {200, 3}, 320, true, false},
                      TBatches{"ScrolledUpBeforeEachBatch", {200, 1, 200}, 320, false, true}),
    [](const ::testing::TestParamInfo<TBatches>& info) { return std::string(info.param.Name); });

}  // namespace
