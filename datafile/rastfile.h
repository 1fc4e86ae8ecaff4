#pragma once
// The editor's loader and saver of RAST.DAT in the current directory: the
// byte format (format.h) over the safe file calls (safe_file.h).
#include "datafile/format.h"

// Loads RAST.DAT from the current directory, or ends the program with the
// loader's message and exit status 255.
void rastin();

// Saves RAST.DAT, or ends the program with one line on stderr and status 1.
void rastout();
