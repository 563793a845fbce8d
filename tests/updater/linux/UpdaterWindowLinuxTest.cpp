// The updater window's case that only Linux can arrange: a forked child that holds the record
// open for writing.
#include "updater/Unit1.h"

#include "platform/LineList.h"
#include "support/ChildProcess.h"

#include "UpdaterWindowFixture.h"

#include <QPushButton>

#include <fcntl.h>

#include <string>
#include <vector>

namespace {

TEST_F(UpdaterWindowTest, RecordHeldOpenForWritingShowsTheFailureBox) {
    WriteRecord("Sumstone\r\nMD5 hash check\r\n0.8.1.1\r\n");
    const std::string record = M + "version.ini";

    // Another process opens the record for writing and holds it until it is killed.
    TChildProcess writer([&](TChildProcess& self) {
        if (open(record.c_str(), O_WRONLY | O_APPEND) < 0) return 1;
        self.ReadyAndWait();
        return 0;
    });
    const bool opened = writer.WaitReady();

    std::vector<TRecordedBox> boxes;
    TLineList version;
    if (opened) {
        TForm1 form(U);
        boxes = FDialogs.Boxes;
        version = form.version;
        EXPECT_TRUE(form.updatebutton->isEnabled());
    }
    ASSERT_TRUE(opened) << "the writer could not open the record";

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, TRecordedBox::Failure);
    EXPECT_EQ(boxes[0].Caption, "Sumstone Updater");
    const QString prefix = QString::fromStdString("Cannot open file \"" + record + "\". ");
    ASSERT_TRUE(boxes[0].Text.startsWith(prefix)) << boxes[0].Text.toStdString();
    const QString reason = boxes[0].Text.mid(prefix.size());
    EXPECT_GT(reason.size(), 1) << "the system's reason is missing";
    EXPECT_TRUE(reason.endsWith('.') && !reason.endsWith(".."));
    EXPECT_NE(reason, "No such file or directory.");
    EXPECT_EQ(version.Count(), 0u);
}

}  // namespace
