// Closing Sumstone while it digests, as a real process: the close mark and the updater's quit
// request, during a drop and during Open File, end the program with status 0, no entry and no
// box.
#include "PrivateSession.h"

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ClosingDuringDigestsTest, TheCloseMarkOrAQuitRequestEndsTheProgramWithZero) {
    const TPrivateSession session;
    ASSERT_TRUE(session.Valid());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Sparse: it reads as fast as memory and takes seconds to digest.
    const std::string longFile = folder.filePath("long").toStdString();
    const std::string abc = folder.filePath("abc").toStdString();
    for (const std::string& path : {longFile, abc}) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(file);
        if (path == abc) std::fputs("abc", file);
        std::fclose(file);
    }
    ASSERT_EQ(truncate(longFile.c_str(), int64_t{2} << 30), 0);

    for (const char* intake : {"drop", "open"}) {
        for (const char* act : {"close", "quit"}) {
            SCOPED_TRACE(std::string(intake) + ", " + act);
            const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") +
                                        CLOSING_SUMSTONE + "' " + intake + " " + act + " '" +
                                        longFile + "' '" + abc + "'";
            std::FILE* program = popen(command.c_str(), "r");
            ASSERT_TRUE(program);
            char said[256] = {};
            const bool read = std::fgets(said, sizeof said, program) != nullptr;
            const int status = pclose(program);
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_TRUE(read);
            EXPECT_STREQ(said, "log 0 boxes 0\n");
        }
    }
}

}  // namespace
