/*
 * Gives the ending that program file names carry on Windows.
 */
#include "platform/ProgramFolder.h"

const char* ExecutableSuffix() { return ".exe"; }
