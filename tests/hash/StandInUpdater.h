// A stand-in for Sumstone Updater at its place in the install layout, which notes each start, for
// the tests of the Update button and its key.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Puts the stand-in at "Update/Sumstone Updater" below `folder` (M); each start adds the line
// "started" to the file "starts" in M.
inline void PlaceStandInUpdater(const QString& folder) {
    ASSERT_TRUE(QDir(folder).mkpath("Update"));
    QFile updater(QDir(folder).filePath("Update/Sumstone Updater"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.write("#!/bin/sh\necho started >> \"$(dirname \"$0\")/../starts\"\n");
    updater.close();
    ASSERT_TRUE(updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// What the stand-in below `folder` noted: "started\n" per start.
inline QByteArray StandInStarts(const QString& folder) {
    QFile file(QDir(folder).filePath("starts"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
