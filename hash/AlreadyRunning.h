// The single-instance guard of Sumstone: whether another instance of this login session runs.
#pragma once

// Returns true when another process already holds the single-instance name. The first call takes
// the name and holds it for the rest of the process's life, also when it returns true, so that a
// refused start keeps later starts refused while it lives; later calls give the first answer.
// Any failure other than "already held" gives false. Never throws.
bool AlreadyRunning();
