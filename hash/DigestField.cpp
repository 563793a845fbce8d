#include "hash/DigestField.h"

#include "hash/SystemPath.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <utility>

namespace {

// A published hash or checksum list as the expectation reads it: in the bytes of the system's
// paths, so that the names listed compare with the paths of the files hashed.
std::string ExpectationBytes(const QString& text) {
    return SystemPath(text.left(ExpectationTextLimit));
}

}  // namespace

TDigestField::TDigestField(TDigestEdit* field) : QObject(field), FField(field), FMark(field) {
    // Whatever the user types or pastes is theirs, and no longer the digest the mark was for;
    // what was plainly meant as a hash and is none says why in the hover.
    connect(FField, &QLineEdit::textEdited, this, [this](const QString& text) {
        FOurs = false;
        FMark.Show(TExpectedHashMark::TColour::None,
                   QString::fromLocal8Bit(PublishedHashProblem(ExpectationBytes(text))));
    });
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TDigestField::ClipboardDataChanged);
}

TDigestField::~TDigestField() = default;

void TDigestField::ShowDigest(const std::string& digest, const TCheck& check) {
    FBeforeProgress.reset();
    FField->setText(QString::fromLatin1(digest));
    FOurs = true;
    FMark.Show(check);
}

void TDigestField::ShowVerdict(TVerdict verdict, const std::string& text) {
    FMark.Show(TExpectedHashMark::ColourOf(verdict), QString::fromLocal8Bit(text));
}

void TDigestField::ShowProgress(int64_t percent) {
    if (!FBeforeProgress) {
        FBeforeProgress = TState{FField->text(), FOurs, FMark.State()};
        FMark.Clear();
    }
    const QString shown = QString::number(percent) + '%';
    if (FField->text() != shown) FField->setText(shown);
    FOurs = true;
}

void TDigestField::PutBack() {
    if (!FBeforeProgress) return;
    const TState state = *std::exchange(FBeforeProgress, std::nullopt);
    if (FField->text() != state.Text) FField->setText(state.Text);
    FOurs = state.Ours;
    FMark.Restore(state.Mark);
}

std::pair<QString, bool> TDigestField::Standing() const {
    if (FBeforeProgress) return {FBeforeProgress->Text, FBeforeProgress->Ours};
    return {FField->text(), FOurs};
}

TExpectedHashMark::TState TDigestField::MarkStanding() const {
    return FBeforeProgress ? FBeforeProgress->Mark : FMark.State();
}

void TDigestField::Show(const QString& text, bool ours, const TExpectedHashMark::TState& mark) {
    FBeforeProgress.reset();
    FField->setText(text);
    FOurs = ours;
    FMark.Restore(mark);
}

TExpectation TDigestField::Expectation() const {
    if (!FOurs)
        if (std::optional<TPublishedHash> typed =
                ParsePublishedHash(ExpectationBytes(FField->text())))
            return TExpectation(std::move(*typed), TExpectedFrom::Typed);
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return TExpectation();
    const QString text = clipboard->text();
    // A digest copied out of the field is this window's own, no published hash, for as long as
    // the clipboard holds that copy.
    if (!FOwnCopy.isEmpty() && text == FOwnCopy) return TExpectation();
    return TExpectation::FromText(ExpectationBytes(text), TExpectedFrom::Clipboard);
}

void TDigestField::ClipboardDataChanged() {
    // Only a copy out of the field changes the clipboard to the field's selection while its
    // window is the active one: Ctrl+C, Ctrl+Insert or the field's menu. Anything copied
    // elsewhere is the user's, even the same digits.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    FOwnCopy =
        FField->isActiveWindow() && FField->hasSelectedText() && FField->selectedText() == text
            ? text
            : QString();
}
