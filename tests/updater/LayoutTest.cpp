// The build tree has the install layout, so the programs run in place.
#include "update/UpdateFiles.h"

#include "platform/LineList.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

TEST(BuildTreeLayout, HoldsTheUpdaterAndItsFiles) {
    const std::string m = SUMSTONE_M, u = SUMSTONE_U;
    EXPECT_EQ(u, m + "Update/");

    const QFileInfo updater(QString::fromStdString(u + "Sumstone Updater" + ExecutableSuffix()));
    EXPECT_TRUE(updater.isFile() && updater.isExecutable()) << updater.filePath().toStdString();
    EXPECT_TRUE(QFileInfo(QString::fromStdString(u + "updates")).isDir());

    // The record in M may since have been rewritten by a run in place; the copy the build
    // installs from holds the shipped release.
    TLineList installed;
    EXPECT_NO_THROW(installed.LoadFromFile(InstalledRecordPath(u)));
    std::ifstream in(SUMSTONE_SHIPPED_RECORD, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TLineList shipped;
    shipped.SetText(bytes);
    EXPECT_EQ(ReleaseVersion(shipped), SUMSTONE_RELEASE);
    EXPECT_EQ(bytes, shipped.Text()) << "not CR LF throughout";

    // Unlike an install, the build tree names a host: the demo server, so it runs in place.
    EXPECT_EQ(ReadUpdateSetting(u).BaseUrl, "http://127.0.0.1:8717/Sumstone/update/");
}

}  // namespace
