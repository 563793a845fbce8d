#include "UpdaterSystem.h"

// terminate() closes top-level windows, and the offscreen updater shows none to the system.
void AskToEnd(QProcess& updater) { updater.kill(); }
