/*
 * Asks the updater to end with QProcess::terminate, which sends SIGTERM here.
 */
#include "UpdaterSystem.h"

void AskToEnd(QProcess& updater) { updater.terminate(); }
