// The folders of an installation in a fresh temporary folder, for the tests of the updater's
// files and window: M, and M/Update (the updater's folder U) with its updates/ folder.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <string>

struct TScratchInstall {
    // Makes the folders and sets M and U, each with its separator at the end; false when the
    // temporary folder or a folder in it could not be made.
    bool Make() {
        if (!Root.isValid() || !QDir(Root.path()).mkpath("M/Update/updates")) return false;
        M = Root.path().toStdString() + "/M/";
        U = M + "Update/";
        return true;
    }

    QTemporaryDir Root;
    std::string M, U;
};
