// The fixture of the updater window's tests, shared by the cases that only Linux runs.
#pragma once

#include "support/FileBytes.h"
#include "support/ScratchInstall.h"
#include "support/ScriptedDialogs.h"
#include "ui/Application.h"
#include "ui/Fonts.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <string>

// An installation in a fresh folder: M/Update is the updater's folder U.
class UpdaterWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FInstall.Make());
        SetApplicationTitle(QStringLiteral("Sumstone Updater"));
        RegisterWindowFont();
    }
    void WriteRecord(const std::string& text) { WriteBytes(M + "version.ini", text); }

    TScratchInstall FInstall;
    const std::string& M = FInstall.M;
    const std::string& U = FInstall.U;
    TScriptedDialogs FDialogs;
};
