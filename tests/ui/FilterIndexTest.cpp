// The file type a dialog names, found among the filters as set, in either form that Qt's
// dialogs give it back: the filter as set, or as shown with its patterns hidden.
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterIndexTest, ATypeIsFoundByTheFilterOrByTheNameTheDialogShows) {
    const QStringList filters = {"*.txt (*.txt)", "MD5 checksum list (*.md5) (*.md5)",
                                 "Pictures (*.jpg *.png)"};
    const struct {
        QString Selected;
        int Index;
    } cases[] = {
        {"*.txt (*.txt)", 0},
        {"*.txt", 0},
        {"MD5 checksum list (*.md5) (*.md5)", 1},
        {"MD5 checksum list (*.md5)", 1},  // as Qt 6.4 gives it with the patterns hidden
        {"Pictures", 2},
        {"Pictures (*.jpg *.png)", 2},
        {"MD5 checksum list", 0},  // no filter is shown so: the first type
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterIndex(filters, c.Selected), c.Index) << c.Selected.toStdString();
}

}  // namespace
