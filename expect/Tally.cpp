#include "expect/Tally.h"

#include <utility>

void TListTally::Add(TNamed& named, std::string name) {
    if (named.Count++ < NamesShown) named.Names.push_back(std::move(name));
}

void TListTally::Add(const TCheck& check) {
    if (!check.FromList && check.Verdict == TVerdict::Unchecked) return;
    const std::string expected =
        !check.FromList ? std::string("the expected ") + DigestKindName(check.Kind) + " hash" +
                              ExpectedFromText(check)
        : check.ListName.empty() ? "the checksum list" + ExpectedFromText(check)
                                 : check.ListName;
    FListCut = FListCut || check.ListCut;
    if (FCount++ == 0) {
        FFirst = check;
        FExpected = expected;
    } else if (expected != FExpected) {
        FSeveralLists = true;
    }
    switch (check.Verdict) {
        case TVerdict::Match:
            ++FMatched;
            break;
        case TVerdict::Mismatch:
            Add(FMismatched, check.Conflicting
                                 ? check.Name + " (" + ConflictReason(check.Kind) + ")"
                                 : check.Name);
            break;
        case TVerdict::NotListed:
            Add(FNotListed, check.Name);
            break;
        case TVerdict::Missing:
            Add(FMissing, check.Name);
            break;
        case TVerdict::Unchecked:
            break;
    }
}

std::string TListTally::Text() const {
    if (FCount <= 1) return CheckText(FFirst);
    return Summary();
}

std::string TListTally::Summary() const {
    const std::string list = FSeveralLists ? std::string("the checksum lists") : FExpected;
    std::string text = FMatched == FCount && FCount > 1
                           ? "All " + std::to_string(FCount) + " files match " + list
                           : std::to_string(FMatched) + " of " + std::to_string(FCount) +
                                 (FCount == 1 ? " file matches " : " files match ") + list;
    if (FMismatched.Count > 0)
        text += "; " + std::to_string(FMismatched.Count) +
                (FMismatched.Count == 1 ? " does not match: " : " do not match: ") +
                NameList(FMismatched.Count, FMismatched.Names);
    if (FNotListed.Count > 0)
        text += "; " + std::to_string(FNotListed.Count) +
                (FNotListed.Count == 1 ? " is not listed: " : " are not listed: ") +
                NameList(FNotListed.Count, FNotListed.Names);
    if (FMissing.Count > 0)
        text += "; " + std::to_string(FMissing.Count) +
                (FMissing.Count == 1 ? " is missing: " : " are missing: ") +
                NameList(FMissing.Count, FMissing.Names);
    if (FListCut) {
        text.append("; only the first ").append(std::to_string(ExpectationTextLimit >> 20));
        text.append(FSeveralLists ? " MiB of a list" : " MiB of the list");
        text.append(" were read: files it names past them were not checked");
    }
    return text;
}
