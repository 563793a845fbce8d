// The single-instance guard of Sumstone: whether another instance of this login session runs.
#pragma once

#include <QString>

#include <string>
#include <vector>

// Returns true when another process already holds the single-instance name. The first call takes
// the name and holds it for the rest of the process's life, also when it returns true, so that a
// refused start keeps later starts refused while it lives; later calls give the first answer.
// Any failure other than "already held" gives false. Never throws.
bool AlreadyRunning();

// Returns true when another Sumstone of this login session runs (AlreadyRunning), so that this
// start must end: `startFiles`, the files it names (the system's bytes), are then handed as they
// stand to that Sumstone, found by its window title `title` (PostFiles); where there are none,
// or it does not take them, the box "Sumstone is already running!" says why this start ends. A
// start that cannot use the private folder (PrivateFolderProblem) goes on after a box that says
// why it may not be the only one. Never throws but as the boxes do.
bool RefuseSecondStart(const QString& title, const std::vector<std::string>& startFiles);
