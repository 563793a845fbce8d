// Memory that runs out on demand: the test program's aligned `new` fails when a test asks it to.
#pragma once

// Makes the next `new` with an alignment of a page or more throw std::bad_alloc, as when memory
// runs out; later ones succeed again. The file stream's read-ahead buffer is such an allocation,
// made at open when no earlier stream's buffer is free to take over: the next such open then
// fails for want of memory.
void FailNextPageAlignedAllocation();

// True while the failure asked for has not happened yet.
bool PageAlignedAllocationFailurePending();
