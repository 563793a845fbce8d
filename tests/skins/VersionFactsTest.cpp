// What the build makes from the version facts: the version headers, the Windows version-resource
// scripts and the desktop entries, each carrying the facts of its own program.
#include "skins/hash/SumstoneVersion.h"
#include "skins/updater/UpdaterVersion.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

QString ReadText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

struct TFacts {
    const char* Program;
    const char* FileVersion;
    const char* ProductVersion;
    const char* ProductName;
    const char* FileDescription;
    // What the build wrote from them.
    const char* Folder;
    const char* RcName;
    const char* DesktopName;
    const char* IconFile;    // below skins/
    const char* Executable;  // below the installed M
    // What the entry adds after the program: the files it is opened with, for Sumstone.
    const char* ExecArguments;
};

const TFacts Programs[] = {
    {"Sumstone", "0.8.1.1", "0.8", "Sumstone", "MD5 hash check", "hash", "Sumstone", "sumstone",
     "hash/Sumstone.ico", "Sumstone", " %F"},
    {"Sumstone Updater", "1.0.1.1", "1.0", "Sumstone Updater", "Updater", "updater",
     "SumstoneUpdater", "sumstone-updater", "updater/SumstoneUpdater.ico",
     "Update/Sumstone Updater", ""},
};

}  // namespace

TEST(VersionFacts, HeadersCarryEachProgramsOwnFacts) {
    EXPECT_STREQ(SumstoneVersion::FileVersion, Programs[0].FileVersion);
    EXPECT_STREQ(SumstoneVersion::ProductVersion, Programs[0].ProductVersion);
    EXPECT_STREQ(SumstoneVersion::ProductName, Programs[0].ProductName);
    EXPECT_STREQ(SumstoneVersion::FileDescription, Programs[0].FileDescription);
    EXPECT_STREQ(UpdaterVersion::FileVersion, Programs[1].FileVersion);
    EXPECT_STREQ(UpdaterVersion::ProductVersion, Programs[1].ProductVersion);
    EXPECT_STREQ(UpdaterVersion::ProductName, Programs[1].ProductName);
    EXPECT_STREQ(UpdaterVersion::FileDescription, Programs[1].FileDescription);
}

TEST(VersionFacts, VersionResourceScriptsNameTheFactsAndTheIcon) {
    for (const TFacts& p : Programs) {
        SCOPED_TRACE(p.Program);
        const QString rc = ReadText(QString(SKINS_BUILD_DIR "/%1/%2.rc").arg(p.Folder, p.RcName));
        // The fixed part holds four numbers; a two-part product version gets two zeros.
        QStringList numbers = QString(p.ProductVersion).split('.');
        while (numbers.size() < 4) numbers << "0";
        const QStringList lines = {
            "VS_VERSION_INFO VERSIONINFO",
            "FILEVERSION " + QString(p.FileVersion).replace('.', ','),
            "PRODUCTVERSION " + numbers.join(','),
            QString("VALUE \"FileVersion\", \"%1\"").arg(p.FileVersion),
            QString("VALUE \"ProductVersion\", \"%1\"").arg(p.ProductVersion),
            QString("VALUE \"ProductName\", \"%1\"").arg(p.ProductName),
            QString("VALUE \"FileDescription\", \"%1\"").arg(p.FileDescription),
            QString("ICON \"" SKINS_SOURCE_DIR "/%1\"").arg(p.IconFile),
        };
        for (const QString& line : lines) EXPECT_TRUE(rc.contains(line)) << line.toStdString();
        EXPECT_TRUE(QFile::exists(QString(SKINS_SOURCE_DIR "/%1").arg(p.IconFile)));
    }
}

TEST(VersionFacts, DesktopEntriesNameTheProgramItsIconAndItsInstalledPlace) {
    for (const TFacts& p : Programs) {
        SCOPED_TRACE(p.Program);
        const QStringList lines =
            ReadText(QString(SKINS_BUILD_DIR "/%1/%2.desktop").arg(p.Folder, p.DesktopName))
                .split('\n');
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0], "[Desktop Entry]");
        for (const QString& line :
             {QString("Type=Application"), QString("Name=%1").arg(p.ProductName),
              QString("Comment=%1").arg(p.FileDescription), QString("Icon=%1").arg(p.DesktopName)})
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        // Quoted, as the updater's name has a space; the path ends in the installed program.
        // Only Sumstone takes files, and only it is found by the words of its trade. Neither
        // claims a file type, so that no file opens with either program unasked.
        const QStringList exec = lines.filter(QRegularExpression("^Exec="));
        ASSERT_EQ(exec.size(), 1);
        EXPECT_TRUE(exec[0].startsWith("Exec=\"/")) << exec[0].toStdString();
        EXPECT_TRUE(exec[0].endsWith(QString("/%1\"%2").arg(p.Executable, p.ExecArguments)))
            << exec[0].toStdString();
        EXPECT_TRUE(lines.filter(QRegularExpression("^MimeType=")).isEmpty());
        EXPECT_EQ(lines.contains("Keywords=checksum;hash;MD5;SHA-256;verify;"),
                  *p.ExecArguments != 0);
        // The icon theme carries the entry's icon at the sizes of the .ico.
        for (int size : {16, 32, 48, 64})
            EXPECT_TRUE(QFile::exists(QString(SKINS_SOURCE_DIR "/hicolor/%1x%1/apps/%2.png")
                                          .arg(size)
                                          .arg(p.DesktopName)));
    }
}
