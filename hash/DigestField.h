// The digest field's part in the hash window: what it shows of the files hashed (a digest with
// its expected-hash mark, the progress), and what it and the clipboard say the user expects.
#pragma once

#include "expect/Expectation.h"
#include "hash/ExpectedHashMark.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class TDigestEdit;

class TDigestField : public QObject {
    Q_OBJECT
  public:
    // Takes charge of `field`, plain as it is now. Never throws but for memory.
    explicit TDigestField(TDigestEdit* field);
    ~TDigestField() override;

    // Shows `digest`, marked with the verdict of `check`. Never throws but for memory.
    void ShowDigest(const std::string& digest, const TCheck& check);
    // Marks the field with a drop's verdict (Unchecked: no colour) and the hover text `text`
    // (8-bit). Never throws but for memory.
    void ShowVerdict(TVerdict verdict, const std::string& text);
    // Shows `percent`; the first call since a digest keeps what the field showed, mark included,
    // and clears the mark. Never throws but for memory.
    void ShowProgress(int64_t percent);
    // Puts back what the field showed before the progress, if it shows the progress. Never
    // throws.
    void PutBack();
    // What the field shows, the progress aside (what it showed before), and whether that is the
    // window's own (a digest) rather than the user's. Never throws but for memory.
    std::pair<QString, bool> Standing() const;
    // The mark on what Standing gives: its colour and hover text. Never throws but for memory.
    TExpectedHashMark::TState MarkStanding() const;
    // Shows `text` with `mark`, as the window's own where `ours`: a digest the window showed is
    // no hash the user expects. Never throws but for memory.
    void Show(const QString& text, bool ours, const TExpectedHashMark::TState& mark = {});

    // What the user expects of the files about to be hashed: the published hash typed or pasted
    // into the field, else the published hash or checksum list on the clipboard (its first
    // ExpectationTextLimit bytes) unless the user copied that out of the field and it is
    // unchanged since; nothing when neither holds one. Never throws but for memory.
    TExpectation Expectation() const;

  private:
    // What the field showed before the progress.
    struct TState {
        QString Text;
        bool Ours;
        TExpectedHashMark::TState Mark;
    };

    // Notes whether the clipboard now holds what the user copied out of the field.
    void ClipboardDataChanged();

    TDigestEdit* FField;
    TExpectedHashMark FMark;
    std::optional<TState> FBeforeProgress;
    // Whether the field holds what the window put there (a digest, the progress), not the user's.
    bool FOurs = false;
    // What the user last copied out of the field while it is still on the clipboard; "" otherwise.
    QString FOwnCopy;
};
