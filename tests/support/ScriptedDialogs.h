// A dialog seam for tests: records every box and answers file dialogs from a script.
#pragma once

#include "ui/Dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

struct TRecordedBox {
    enum TKind { Message, Warning, Failure } Kind;
    QString Caption;
    QString Text;
    bool operator==(const TRecordedBox&) const = default;
};

class TScriptedDialogs : public TDialogs {
  public:
    // Installs itself as the seam for its lifetime, then puts back the one it replaced.
    TScriptedDialogs();
    ~TScriptedDialogs() override;

    // The next open or save dialog returns `name`, chosen with the save dialog's file type
    // `type`; std::nullopt makes it a cancel.
    void SetNextFileName(std::optional<QString> name, int type = 0) {
        FAnswers.push_back({std::move(name), type});
    }

    void ShowMessage(const QString& text) override;
    void ShowWarning(const QString& text) override;
    void ShowFailure(const QString& text) override;
    std::optional<QString> PromptOpenFile(const TFileDialogSpec& options) override;
    std::optional<QString> PromptSaveFile(const TFileDialogSpec& options) override;
    std::optional<TSavedFile> PromptSaveFileOfType(const TFileDialogSpec& options) override;

    std::vector<TRecordedBox> Boxes;       // every box shown, in order
    std::vector<TFileDialogSpec> Prompts;  // every dialog shown, in order

  private:
    struct TAnswer {
        std::optional<QString> Name;
        int Type;
    };
    std::optional<TSavedFile> Answer(const TFileDialogSpec& options);
    std::deque<TAnswer> FAnswers;
    TDialogs* FPrevious;
};
