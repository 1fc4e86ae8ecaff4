#pragma once
// What the program does when the screens end without END: the terminal was
// closed or the program was told to stop. RAST.DAT is never written then.
#include <string>

// Name of the file that keeps unsaved edits when the run ends early.
inline constexpr const char* recovery_file = "RAST.DAT.save";

// Writes the in-memory records to the recovery file when `edited`, says on
// stderr what happened (`why`, the console's one-line reason) and where the
// edits are, and returns `status` for the program to exit with.
int end_early(int status, const std::string& why, bool edited);
