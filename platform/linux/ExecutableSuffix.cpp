/*
 * Linux programs run without a suffix, so install paths gain nothing.
 */
#include "ProgramFolder.h"

const char* ExecutableSuffix() { return ""; }
