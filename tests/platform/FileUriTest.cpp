// File URIs of a drag's list and the current folder: the names as the system's bytes.
#include "platform/CurrentFolder.h"
#include "platform/FileUri.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks that a file URI becomes a local path, that a dragged list of URIs is split, and that
// names are joined to the current folder. Names are compared as raw bytes throughout, so a name
// that is not valid UTF-8 must pass unaltered. The first two tests work on strings alone, while
// the last changes the working directory of the whole process and has to put it back.
TEST(FileUriTest, ALocalFilesUriGivesItsPathByteForByte) {
    // The zero fill and the size passed as one less keep the name terminated even if gethostname
    // cuts it short.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    const struct {
        std::string Uri;
        std::optional<std::string> Path;
    } cases[] = {
        {"file:///tmp/%FF%FE%20latin1%20bad.txt", "/tmp/\xFF\xFE latin1 bad.txt"},
        {"file:///tmp/caf%c3%a9", "/tmp/caf\xC3\xA9"},
        {"FILE://LocalHost/tmp/a", "/tmp/a"},
        {"file://" + std::string(host) + "/tmp/a", "/tmp/a"},
        {"file:/tmp/a+b;c=d", "/tmp/a+b;c=d"},
        {"file:///tmp/100%25", "/tmp/100%"},
        // Not this machine's file, or no file's name at all.
        {"file://elsewhere.example/tmp/a", std::nullopt},
        {"http://127.0.0.1/tmp/a", std::nullopt},
        {"file:///tmp/%F", std::nullopt},
        {"file:///tmp/%GG", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"file:///tmp/a%", std::nullopt},
        {"file:///tmp/a?b", std::nullopt},
        {"file:///tmp/a#b", std::nullopt},
        {"file:relative", std::nullopt},
        {"file://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Uri);
        EXPECT_EQ(LocalPathOfUri(c.Uri), c.Path);
    }
}

TEST(FileUriTest, AListGivesItsUrisInOrderWithoutComments) {
    EXPECT_EQ(UrisInList("# from a file manager\r\nfile:///b\r\n\r\n  file:///a \r\nfile:///c"),
              (std::vector<std::string>{"file:///b", "file:///a", "file:///c"}));
    EXPECT_EQ(UrisInList("file:///b\nfile:///a\n"),
              (std::vector<std::string>{"file:///b", "file:///a"}));
    EXPECT_TRUE(UrisInList("").empty());
}

// The current folder comes back byte for byte, also where its name is no UTF-8.
TEST(CurrentFolderTest, TheFolderAndNamesInItKeepTheirBytes) {
    TTempFolder temp("sumstone-current");
    ASSERT_TRUE(temp.Valid());
    const std::string folder = temp.Path() + "/\xE9t\xE9";
    std::filesystem::create_directory(folder);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const std::string current = CurrentFolder();
    // Restored before the check, so that a mismatch cannot leave later tests in the temporary
    // folder.
    std::filesystem::current_path(before);
    EXPECT_EQ(current, folder);

    EXPECT_EQ(FullPathIn(folder, "\xFF.txt"), folder + "/\xFF.txt");
    EXPECT_EQ(FullPathIn("/", "a"), "/a");
    // An absolute name ignores the folder, and ".." and "." stay as written: the join is purely
    // textual.
    EXPECT_EQ(FullPathIn(folder, "/abs/../b"), "/abs/../b");
    EXPECT_EQ(FullPathIn(folder, "../up/./c"), folder + "/../up/./c");
}

}  // namespace
