// The failure box's text: the failure's own message, with one full stop added only where the
// last character comes after the full stop in code order.
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <string>

TEST(FailureText, AddsAFullStopOnlyAfterACharacterThatComesAfterIt) {
    const struct {
        const char* Message;
        const char* Shown;
    } cases[] = {
        {"Cannot open file", "Cannot open file."},  // a letter
        {"Error 5", "Error 5."},                    // a digit
        {"Done.", "Done."},                         // a full stop already
        {"Stop!", "Stop!"},                         // '!' comes before '.'
        {"(see log)", "(see log)"},                 // so does ')'
        {"/tmp/", "/tmp/."},                        // '/' comes right after '.'
        {"", ""},                                   // nothing to end
        {"caf\xC3\xA9", "caf\xC3\xA9."},            // a byte above 127 counts as large
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureText(c.Message), QString::fromUtf8(c.Shown)) << c.Message;
}
