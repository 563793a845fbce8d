/*
 * Keeps one process-wide pointer to the current dialog seam and reads it at each request, so a
 * swap takes effect from the next call. While it is null, requests go to a console seam that
 * prints texts and cancels file dialogs. A separate helper turns a dialog's chosen filter text
 * into its index.
 */
#include "ui/Dialogs.h"

#include <cstdio>

namespace {

// Boxes go to the terminal; a program without windows must never wait on one.
class TConsoleDialogs : public TDialogs {
  public:
    void ShowMessage(const QString& text) override { Print(text); }
    void ShowFailure(const QString& text) override { Print(text); }
    std::optional<QString> PromptOpenFile(const TFileDialogSpec&) override { return {}; }
    std::optional<QString> PromptSaveFile(const TFileDialogSpec&) override { return {}; }

  private:
    static void Print(const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

TDialogs* installed = nullptr;

}  // namespace

int FilterIndex(const QStringList& filters, const QString& selected) {
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString& filter = filters[i];
        const qsizetype patterns = filter.lastIndexOf(QLatin1Char('('));
        // A filter that is only "(*.md5)" has its parenthesis at 0 and stays whole, since cutting
        // there would leave an empty name.
        const QString shown = filter.endsWith(QLatin1Char(')')) && patterns > 0
                                  ? filter.left(patterns).trimmed()
                                  : filter;
        if (selected == filter || selected == shown) return static_cast<int>(i);
    }
    return 0;
}

TDialogs& ConsoleDialogs() {
    static TConsoleDialogs consoleDialogs;
    return consoleDialogs;
}

TDialogs& Dialogs() { return installed ? *installed : ConsoleDialogs(); }

TDialogs* InstallDialogs(TDialogs* dialogs) {
    TDialogs* const previous = installed;
    installed = dialogs;
    return previous;
}
