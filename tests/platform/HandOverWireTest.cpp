// The hand-over's wire rules: what each request carries and how a receiver judges the bytes of
// a connection as they come in, cut short, or padded.
#include "platform/HandOverWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TVerdict = TJudgedRequest::TVerdict;
using namespace std::string_literals;

// Feeds byte strings to the judge of a connection and compares its verdict and the paths it
// extracts. One test uses handwritten requests, whole and damaged; another builds requests with
// the writing functions and passes them to the same judge, so the two sides of the format are held
// to each other. The last covers lists the writer must decline. Every request here is written and
// judged for this one title.
const std::string Title = "Sumstone";

// Gives verdicts as text, so that a failed comparison prints a name instead of a bare enum value.
const char* NameOf(TVerdict verdict) {
    switch (verdict) {
        case TVerdict::Wait:
            return "Wait";
        case TVerdict::Quit:
            return "Quit";
        case TVerdict::Raise:
            return "Raise";
        case TVerdict::Files:
            return "Files";
        case TVerdict::Refuse:
            return "Refuse";
    }
    return "?";
}

TEST(HandOverWireTest, EachRequestIsJudgedWholeCutShortOrPadded) {
    struct TCase {
        const char* What;
        std::string Received;
        // True once the sender will send no more. It decides the fate of an incomplete request:
        // "quit Sums" waits while this is false and is refused when it is true.
        bool Ended;
        TVerdict Verdict;
        // Empty unless a row says otherwise, so the other rows also check that no paths are
        // delivered with their verdict.
        std::vector<std::string> Paths = {};
    };
    // The count in a files request is the bytes that follow its line, NULs included: "/a\0/b\0"
    // makes 6. The s suffix keeps those NULs in the string, which a plain literal would end at the
    // first one. Thirteen digits are refused for their length although their value is just 1, and
    // "1x" is refused before its line break, since no further bytes could make it a number.
    const TCase cases[] = {
        {"nothing yet", "", false, TVerdict::Wait},
        {"nothing at all", "", true, TVerdict::Refuse},
        {"a quit request", "quit Sumstone\n", false, TVerdict::Quit},
        {"a quit request, sender gone", "quit Sumstone\n", true, TVerdict::Quit},
        {"a raise request", "raise Sumstone\n", true, TVerdict::Raise},
        {"a quit request begun", "quit Sums", false, TVerdict::Wait},
        {"a quit request cut short", "quit Sums", true, TVerdict::Refuse},
        {"a quit request padded", "quit Sumstone\nx", false, TVerdict::Refuse},
        {"another title's quit request", "quit Sumstonf\n", false, TVerdict::Refuse},
        {"a longer title's quit request", "quit Sumstone Updater\n", false, TVerdict::Refuse},
        {"no line break after the title", "quit Sumstone ", false, TVerdict::Refuse},
        {"no request of ours", "hello", false, TVerdict::Refuse},
        {"a files request", "files Sumstone\n6\n/a\0/b\0"s, true, TVerdict::Files, {"/a", "/b"}},
        {"an empty path among them",
         "files Sumstone\n4\n/a\0\0"s,
         false,
         TVerdict::Files,
         {"/a", ""}},
        {"the count begun", "files Sumstone\n12", false, TVerdict::Wait},
        {"the count cut short", "files Sumstone\n12", true, TVerdict::Refuse},
        {"a count of no bytes", "files Sumstone\n0\n", false, TVerdict::Refuse},
        {"a count with no digits", "files Sumstone\n\n", false, TVerdict::Refuse},
        {"a count that is no number", "files Sumstone\n1x\n", false, TVerdict::Refuse},
        {"a count not yet ended, not a number", "files Sumstone\n1x", false, TVerdict::Refuse},
        {"a count of too many digits", "files Sumstone\n0000000000001\n", false, TVerdict::Refuse},
        {"more bytes than any list", "files Sumstone\n16777217\n", false, TVerdict::Refuse},
        {"the paths begun", "files Sumstone\n6\n/a\0"s, false, TVerdict::Wait},
        {"the paths cut short", "files Sumstone\n6\n/a\0"s, true, TVerdict::Refuse},
        {"the paths padded", "files Sumstone\n3\n/a\0x"s, false, TVerdict::Refuse},
        {"the last path without its NUL", "files Sumstone\n3\n/ab", false, TVerdict::Refuse},
        {"another title's files", "files Sumstonf\n3\n/a\0"s, false, TVerdict::Refuse},
    };
    for (const TCase& c : cases) {
        const TJudgedRequest judged = JudgeRequest(c.Received, c.Ended, Title);
        // The std::string on one side makes this compare the text; two const char pointers would
        // be compared by address.
        EXPECT_EQ(NameOf(judged.Verdict), std::string(NameOf(c.Verdict))) << c.What;
        EXPECT_EQ(judged.Paths, c.Paths) << c.What;
    }
}

// Every request as it is written is judged whole once all of it came, and every start of it
// waits for the rest: a request that comes in pieces is never refused on the way.
TEST(HandOverWireTest, EveryRequestWrittenIsTakenWholeAndWaitedForInPieces) {
    // The blank, the line break and the bytes that are not UTF-8 must all survive, which works
    // because paths end at a NUL and not at a line break.
    const std::vector<std::string> paths = {"/home/user/a b.iso", "/tmp/\xE9t\xE9\n.bin", "x"};
    const std::optional<std::string> files = FilesRequest(Title, paths);
    // Must stop the test on failure, as the value is dereferenced for the table below.
    ASSERT_TRUE(files);
    struct TCase {
        std::string Request;
        TVerdict Verdict;
    };
    const TCase cases[] = {{QuitRequest(Title), TVerdict::Quit},
                           {RaiseRequest(Title), TVerdict::Raise},
                           {*files, TVerdict::Files}};
    for (const TCase& c : cases) {
        // Runs from the empty start to one byte short of the whole, so a request is never complete
        // inside this loop.
        for (size_t size = 0; size < c.Request.size(); ++size)
            ASSERT_EQ(JudgeRequest(c.Request.substr(0, size), false, Title).Verdict, TVerdict::Wait)
                << NameOf(c.Verdict) << " after " << size << " bytes";
        // Judged with the sender already gone: the end of the connection does not spoil a request
        // that came in full.
        const TJudgedRequest judged = JudgeRequest(c.Request, true, Title);
        EXPECT_EQ(judged.Verdict, c.Verdict) << NameOf(c.Verdict);
        EXPECT_EQ(judged.Paths, c.Verdict == TVerdict::Files ? paths : std::vector<std::string>{});
    }
}

TEST(HandOverWireTest, AListThatCannotBeWrittenIsNoRequest) {
    EXPECT_FALSE(FilesRequest(Title, {}));
    // A NUL inside a path would read back as two paths, "/b" and "c", so the whole list is
    // declined, the good "/a" included.
    EXPECT_FALSE(FilesRequest(Title, {"/a", "/b\0c"s}));
    EXPECT_FALSE(FilesRequest(Title, {std::string(MaxHandedOverBytes, 'a')}));
    // The NUL after the path counts: one byte less fits.
    EXPECT_TRUE(FilesRequest(Title, {std::string(MaxHandedOverBytes - 1, 'a')}));
}

}  // namespace
