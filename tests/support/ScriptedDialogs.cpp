/*
 * Stands in for the program's dialogs: boxes are appended to Boxes, and the three file prompts go
 * through Answer, which uses up the scripted answers first in, first out.
 */
#include "support/ScriptedDialogs.h"

#include "ui/Application.h"

TScriptedDialogs::TScriptedDialogs() : FPrevious(InstallDialogs(this)) {}

// Nested instances must end in the reverse order of their making, as each puts back the seam it
// found.
TScriptedDialogs::~TScriptedDialogs() { InstallDialogs(FPrevious); }

void TScriptedDialogs::ShowMessage(const QString& text) {
    Boxes.push_back({TRecordedBox::Message, ApplicationTitle(), text});
}

void TScriptedDialogs::ShowWarning(const QString& text) {
    Boxes.push_back({TRecordedBox::Warning, ApplicationTitle(), text});
}

void TScriptedDialogs::ShowFailure(const QString& text) {
    Boxes.push_back({TRecordedBox::Failure, ApplicationTitle(), text});
}

namespace {

std::optional<QString> PathOf(const std::optional<TSavedFile>& answer) {
    if (!answer) return std::nullopt;
    return answer->Path;
}

}  // namespace

std::optional<QString> TScriptedDialogs::PromptOpenFile(const TFileDialogSpec& options) {
    return PathOf(Answer(options));
}

std::optional<QString> TScriptedDialogs::PromptSaveFile(const TFileDialogSpec& options) {
    return PathOf(Answer(options));
}

std::optional<TSavedFile> TScriptedDialogs::PromptSaveFileOfType(const TFileDialogSpec& options) {
    return Answer(options);
}

std::optional<TSavedFile> TScriptedDialogs::Answer(const TFileDialogSpec& options) {
    Prompts.push_back(options);
    // A prompt with no answer left counts as cancelled, but it is already recorded in Prompts, so
    // a test can still notice it.
    if (FAnswers.empty()) return std::nullopt;
    const TAnswer answer = FAnswers.front();
    FAnswers.pop_front();
    if (!answer.Name) return std::nullopt;
    return TSavedFile{*answer.Name, answer.Type};
}
