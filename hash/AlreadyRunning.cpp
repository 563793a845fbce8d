#include "hash/AlreadyRunning.h"

#include "hash/SystemPath.h"
#include "platform/NamedMutex.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramNames.h"
#include "platform/TopWindows.h"
#include "ui/Dialogs.h"

bool AlreadyRunning() {
    // Never destroyed: the system releases the name when the process ends.
    static const TNamedMutex* const mutex = new TNamedMutex(SumstoneInstanceName);
    return mutex->Outcome() == TNamedMutex::AlreadyExists;
}

bool RefuseSecondStart(const QString& title, const std::vector<std::string>& startFiles) {
    if (!AlreadyRunning()) {
        // Without the private folder this start cannot tell another Sumstone from none; it runs,
        // and the user learns why it may not be the only one.
        if (const std::string problem = PrivateFolderProblem(); !problem.empty())
            Dialogs().ShowMessage(FromSystem(problem));
        return false;
    }
    // A start with files hands them to the Sumstone that runs, which hashes them as a drop; only
    // where it cannot take them does this start say why it ends.
    if (!startFiles.empty() && PostFiles(title.toStdString(), startFiles)) return true;
    Dialogs().ShowMessage(QStringLiteral("Sumstone is already running!"));
    return true;
}
