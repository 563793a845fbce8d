// Closing Sumstone while it digests, as a real process: the close mark and the updater's quit
// request, during a drop and during Open File, end the program with status 0, no entry and no
// box; a read that blocks holds neither Escape nor the close mark.
#include "support/PrivateSession.h"

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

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

namespace {

// The whole of a file that a program writes as it goes; "" until it exists.
std::string Written(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[512];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// A read that no stop ends, as on a stalled network share, never holds the window, whether a
// drop's file or a checksum list handed over blocks: Escape gives it back and the close mark
// closes it while the read still blocks, and the program ends with status 0 once the read lets
// go.
TEST(ClosingDuringDigestsTest, AReadThatBlocksHoldsNeitherEscapeNorTheCloseMark) {
    const TPrivateSession session;
    ASSERT_TRUE(session.Valid());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::FILE* stalled = std::fopen(folder.filePath("stalled").toStdString().c_str(), "w");
    ASSERT_TRUE(stalled);
    std::fclose(stalled);
    for (const std::string intake : {"blocked", "blocked-list"}) {
        for (const std::string act : {"escape", "close"}) {
            SCOPED_TRACE(intake + ", " + act);
            const std::string said =
                folder.filePath(QString::fromStdString(intake + "-" + act)).toStdString();
            // The program reads the file's bytes (or the list's) from its standard input: this
            // pipe.
            const std::string command =
                std::string("QT_QPA_PLATFORM=offscreen '") + CLOSING_SUMSTONE + "' " + intake +
                " " + act + " '" + folder.filePath("stalled").toStdString() + "' > '" + said + "'";
            std::FILE* read = popen(command.c_str(), "w");
            ASSERT_TRUE(read);
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (Written(said).find("log ") == std::string::npos &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The window is gone; the program waits for the read, which nothing has let go.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::string beforeRelease = Written(said);
            const int status = pclose(read);  // lets the read go, and waits for the program

            double ms = -1;
            int busy = -1;
            const std::string format = act + " returned after %lf ms, busy %d";
            EXPECT_EQ(std::sscanf(beforeRelease.c_str(), format.c_str(), &ms, &busy), 2)
                << beforeRelease;
            EXPECT_EQ(busy, 0) << "the window still refused input after the act";
            EXPECT_NE(beforeRelease.find("\nlog 0 boxes 0\n"), std::string::npos) << beforeRelease;
            EXPECT_EQ(beforeRelease.find("ended"), std::string::npos)
                << "the program ended before the read let go";
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(Written(said), beforeRelease + "ended\n");
            std::cout << "[ MEASURED ] " << intake << ", " << act << " returned after " << ms
                      << " ms with the read still blocked\n";
        }
    }
}

}  // namespace
