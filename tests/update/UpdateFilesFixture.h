// The fixture of the update-file tests, shared by the cases that only Linux runs.
#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// An installation in a fresh folder: M with Update/ and Update/updates/.
class UpdateFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(QDir(FRoot.path()).mkpath("M/Update/updates"));
        M = FRoot.path().toStdString() + "/M/";
        U = M + "Update/";
    }
    QStringList EntriesOfM() const {
        return QDir(QString::fromStdString(M))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir FRoot;
    std::string M, U;
};
