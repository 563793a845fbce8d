// The fixture of the update-file tests, shared by the cases that only Linux runs.
#pragma once

#include "support/ScratchInstall.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

// An installation in a fresh folder: M with Update/ and Update/updates/.
class UpdateFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FInstall.Make()); }
    QStringList EntriesOfM() const {
        return QDir(QString::fromStdString(M))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    TScratchInstall FInstall;
    const std::string& M = FInstall.M;
    const std::string& U = FInstall.U;
};
