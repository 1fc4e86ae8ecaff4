// SPDX-License-Identifier: MIT
#pragma once
// The editor's own handling of RAST.DAT around the screens: the loader and
// the saver as the program runs them (what it says and with which status it
// ends when they fail), and what it does when the screens end without END.
#include <string>

// Who speaks in the program's messages.
inline constexpr const char* program_name = "rastedit";

// Name of the file that keeps unsaved edits (or the first free of
// RAST.DAT.save.1, .2, ... when it is taken).
inline constexpr const char* recovery_file = "RAST.DAT.save";

// Loads RAST.DAT from the current directory, or ends the program with the
// loader's message and exit status 255. When the file is there but cannot
// be read, a second line gives the system's reason.
void rastin();

// Saves RAST.DAT at END. When it cannot be replaced the edits go to a
// recovery file, one line on stderr says why and where they are, and the
// program ends with status 1. A backup that could not be made is reported
// and the program goes on.
void rastout();

// Writes the in-memory records to the recovery file when `edited`, says on
// stderr what happened (`why`: the program's name and the console's
// one-line reason) and where the edits are, and returns `status` for the
// program to exit with.
int end_early(int status, const std::string& why, bool edited);
