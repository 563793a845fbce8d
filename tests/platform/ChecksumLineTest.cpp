// One checksum-list line as the lists a user checks and a signed release's manifest both read it:
// the tools' own form, a hand-written one, escaped names, and what is no line.
#include "platform/ChecksumNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ChecksumLineTest, SplitsDigitsAndNameAndTellsTheToolsFormFromAHandWrittenOne) {
    struct TCase {
        std::string Line;
        std::optional<TChecksumLine> Parsed;
    };
    const TCase cases[] = {
        {"abc123  a.iso", TChecksumLine{"abc123", "a.iso", true}},
        {"ABC123 *a.iso", TChecksumLine{"ABC123", "a.iso", true}},
        // One blank, a space or a tab: written by hand, not by the tools.
        {"abc123 a.iso", TChecksumLine{"abc123", "a.iso", false}},
        {"abc123\ta.iso", TChecksumLine{"abc123", "a.iso", false}},
        {"abc123\t*a.iso", TChecksumLine{"abc123", "a.iso", false}},
        // Only the first blank after the mode goes: a name may begin with one.
        {"abc123   a.iso", TChecksumLine{"abc123", " a.iso", true}},
        {"\\abc123  a\\\\b\\nc\\rd", TChecksumLine{"abc123", "a\\b\nc\rd", true}},
        // Without the leading "\" a backslash is part of the name.
        {"abc123  a\\nb", TChecksumLine{"abc123", "a\\nb", true}},
        {"\\abc123  a\\tb", std::nullopt},
        {"\\abc123  a\\", std::nullopt},
        {"abc123  ", std::nullopt},
        {"abc123 *", std::nullopt},
        {"abc123", std::nullopt},
        {"  abc123  a.iso", std::nullopt},
        {"abc123-  a.iso", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase& c : cases) {
        const std::optional<TChecksumLine> parsed = ParseChecksumLine(c.Line);
        ASSERT_EQ(parsed.has_value(), c.Parsed.has_value()) << c.Line;
        if (!parsed) continue;
        EXPECT_EQ(parsed->Digits, c.Parsed->Digits) << c.Line;
        EXPECT_EQ(parsed->Name, c.Parsed->Name) << c.Line;
        EXPECT_EQ(parsed->ToolForm, c.Parsed->ToolForm) << c.Line;
    }
}

}  // namespace
