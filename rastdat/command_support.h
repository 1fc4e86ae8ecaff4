// SPDX-License-Identifier: MIT
#pragma once
// What the commands share: the one line of trouble, reading an input whole
// ("-" for standard input), and saving the changed record table back.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "datafile/rastfile.h"
#include "rastdat/changes.h"

namespace rastdat {

// "rastdat: FILE: WHY" on `err`; returns status_trouble.
int trouble(std::ostream& err, const std::string& file, const std::string& why);

// The name by which messages call an input: "standard input" for "-".
std::string input_name(const std::string& input);

// Reads `input` whole ("-": standard input; a FIFO or a pipe such as
// `<(cmd)` makes are read too), at most max_input bytes; false with `why`
// when it cannot.
bool read_input(const std::string& input, std::string& text, std::string& why);

// Whether `a` is the file `b` by another name (the same path, another path
// to it, a symlink or a hard link): the same device and inode.
bool same_file(const std::string& a, const std::string& b);

// `text` to `to` (replaced safely), or to `out` without it or for "-";
// returns the exit status. `to` is refused, before anything is written,
// when it is by any name one of `reads`, the data files the command read:
// every -o goes through here.
int write_text(const std::string& text, const std::optional<std::string>& to, std::ostream& out, std::ostream& err,
               const std::vector<std::string>& reads);
// The same, from a writer that hands over its text a piece at a time.
int write_text(const safeio::content_writer& write, const std::optional<std::string>& to, std::ostream& out,
               std::ostream& err, const std::vector<std::string>& reads);

// load_data_file of the data file a command changes, with the message on
// `err` when it cannot; "-" is refused (standard input is never written
// back). False after the message.
bool load_to_change(const std::string& file, data_file& raw, std::ostream& err);

// Saves the record table to `file` unless that gives the bytes it holds
// when it was read, keeping the old file as FILE.bak unless `backup`
// is false; returns the exit status.
int save_if_changed(const data_file& file, std::ostream& err, bool backup = true);

// A note on `err` for each figure that moved with a changed one.
void note_moved(const import_result& r, std::ostream& err);

}  // namespace rastdat
