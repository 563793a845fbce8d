// The About window as it is made, before anything shows it.
#include "hash/Unit2.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(AboutWindowTest, IsAFramelessWindowThatStartsHidden) {
    TForm2 form2;
    EXPECT_EQ(form2.windowTitle(), "About");
    EXPECT_EQ(form2.size(), QSize(500, 250));
    EXPECT_TRUE(form2.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form2.isWindow());
    // Nothing its making set going shows it: it waits for "?".
    QCoreApplication::processEvents();
    EXPECT_TRUE(form2.isHidden());
}

}  // namespace
