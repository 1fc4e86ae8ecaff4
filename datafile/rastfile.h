#pragma once
// The editor's RAST.DAT in the current directory: the byte format
// (format.h) over the safe file calls (safe_file.h). What the program says
// and does when loading or saving fails is the program's (rastedit/).
#include <optional>
#include <vector>

#include "datafile/format.h"
#include "datafile/safe_file.h"

// The data file, by its bare name: looked for in the current directory.
inline constexpr const char* rast_dat = "RAST.DAT";

// RAST.DAT's bytes as load_rast read them: a save replaces the file only
// while it still holds them.
inline std::vector<uint8_t> rast_read;

// Reads RAST.DAT into rast_read and decodes it into sys, a1..a3 and tail.
// nullopt on success, else why it could not be read.
std::optional<ReadFailure> load_rast();

// Replaces RAST.DAT with `file` (what encode() makes of memory), provided
// it still holds rast_read, keeping the old file as RAST.DAT.bak when it
// changes; a rewrite in place first keeps the new bytes in `recovery`
// (write_recovery's base). See replace_file.
SaveReport save_rast(std::span<const uint8_t> file, const std::string& recovery);
