// A drop's checks against what the user expected, counted and summed up for the mark.
#pragma once

#include "expect/Expectation.h"

#include <cstddef>
#include <string>
#include <vector>

// A drop's checks against a published hash or a checksum list, summed up for the mark's hover
// text.
class TListTally {
  public:
    // Counts `check` when something was expected of its file.
    void Add(const TCheck& check);
    size_t Count() const { return FCount; }
    // True when every file counted matched.
    bool AllMatched() const { return FMatched == FCount; }
    // True when a check counted was against a list cut at ExpectationTextLimit.
    bool ListCut() const { return FListCut; }
    // The drop's verdict for the mark: a mismatch once any file counted did not match what was
    // expected of it (a list that names it with two hashes, a listed file missing included), else
    // a match once a file matched; Unchecked while nothing was checked. Files a list does not
    // name count for nothing.
    TVerdict Verdict() const {
        if (FMismatched.Count > 0 || FMissing.Count > 0) return TVerdict::Mismatch;
        return FMatched > 0 ? TVerdict::Match : TVerdict::Unchecked;
    }

    // Returns the hover text after the drop: with one file its own (CheckText), with more the
    // Summary. Never fails but for memory.
    std::string Text() const;
    // Returns the drop summed up: "3 of 5 files match SHA256SUMS; 1 does not match: a.iso; 1 is
    // missing: b.iso", naming the files that do not match, are missing or are not listed, up
    // to three of each. The list is named by its file's name when every check was against that
    // one file, else "the checksum list" ("the checksum lists" for several files); a published
    // hash as "the expected SHA-256 hash". Ends by saying so when a list was cut at
    // ExpectationTextLimit. Never fails but for memory.
    std::string Summary() const;

  private:
    // How many files went one way, and the names of the first few of them.
    struct TNamed {
        size_t Count = 0;
        std::vector<std::string> Names;
    };
    static void Add(TNamed& named, std::string name);

    size_t FCount = 0;
    size_t FMatched = 0;
    TNamed FMismatched;  // a conflict's name with its reason
    TNamed FNotListed;
    TNamed FMissing;
    TCheck FFirst;  // for a drop of one
    // What the checks were against, as the summary names it, and whether several lists were.
    std::string FExpected;
    bool FSeveralLists = false;
    bool FListCut = false;
};
