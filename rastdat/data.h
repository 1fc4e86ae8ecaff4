// SPDX-License-Identifier: MIT
#pragma once
// The data file as rastdat works on it: loading a file into the record
// table and the blocks, and the one function through which every write of
// a data file goes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "datafile/rastfile.h"

namespace rastdat {

// What rastdat reads at most: a data file of a few kilobytes, plus whatever
// follows its trailer, up to max_data_file bytes in all; an input (a file
// or standard input) up to max_input bytes, room for the JSON export of
// the largest data file (two hex digits a byte). Past them: one line,
// status 2.
inline constexpr std::size_t max_data_file = std::size_t{512} << 20;
inline constexpr std::size_t max_input = (std::size_t{1} << 30) + (std::size_t{1} << 20);

// A failed read in words: the reason, or the limit that was passed.
std::string read_failure(const safeio::ReadFailure& f, std::size_t limit);

// load_data of `path` ("-": standard input) into `file` (the data file as
// read) with rastdat's limit, refusing what is plainly no data file: one
// shorter than the header, or text (a JSON patch or export, a CSV, notes).
// nullopt on success, else why, as the rest of a message after the file's
// name ("cannot read: Is a directory", "not a data file: ...").
std::optional<std::string> load_data_file(const std::string& path, data_file& file, load_notes* notes = nullptr);

// What write_data_file did: on failure `error` says why and what became of
// the file; `note` says what went wrong on the way to a save that worked.
struct write_outcome {
    std::optional<std::string> error;
    std::optional<std::string> note;
};

// Replaces the data file `file` with the record table, by the editor's
// safe save: only while it still holds what was read, keeping the old file
// as path.bak unless `backup` is false (see save_data).
write_outcome write_data_file(const data_file& file, bool backup = true);

}  // namespace rastdat
