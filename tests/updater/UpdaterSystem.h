// How the updater window's tests end an updater program they started, each system's way
// (linux/UpdaterSystem.cpp, win/UpdaterSystem.cpp).
#pragma once

#include <QProcess>

// Asks `updater` to end; does not wait for it.
void AskToEnd(QProcess& updater);
