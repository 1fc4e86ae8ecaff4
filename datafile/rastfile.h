// SPDX-License-Identifier: MIT
#pragma once
// A data file by its path: loading it into memory (the byte format,
// format.h, over the safe reads, safe_file.h) and saving memory back over
// it (replace_file.h), written once for both programs. The bytes after the trailer block,
// which may be as large as the file, are held once: moved into `tail` on
// load, written from there on save, never copied. What a program says and
// does when loading or saving fails is the program's.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/format.h"
#include "datafile/replace_file.h"
#include "datafile/safe_file.h"

// A data file as it was read.
struct data_file {
    std::string path;
    // The bytes up to the end of the trailer block, as read; the rest is in
    // tail (or tail_as_loaded, once replace_tail has replaced it).
    std::vector<uint8_t> head;

    // The file as it was read: head, then the tail as loaded. Valid while
    // the tail is not changed but through replace_tail.
    safeio::pieces as_read() const;
    std::size_t size() const { return safeio::size_of(as_read()); }
};

// Reads the data file at `path` ("-": standard input, which no save
// replaces; at most `limit` bytes) and decodes it into
// sys, a1..a3 and tail; with `notes`, also says what the loader met.
// nullopt on success, else why it could not be read.
std::optional<safeio::ReadFailure> load_data(const std::string& path, data_file& out, load_notes* notes = nullptr,
                                     std::size_t limit = SIZE_MAX);

// What a save writes: the records as encode_records() makes them, then
// tail (not copied: valid while tail is not changed).
struct saved_image {
    saved_image();
    std::vector<uint8_t> records;
    safeio::pieces bytes() const { return {records, tail}; }
};

// Replaces the data file `f` with what encode makes of memory, provided it
// still holds what was read, keeping the old file as path + ".bak" when it
// changes (options.backup_suffix). See replace_file.
safeio::SaveReport save_data(const data_file& f, const safeio::ReplaceOptions& options = {});

// The editor's RAST.DAT in the current directory.
inline constexpr const char* rast_dat = "RAST.DAT";

// RAST.DAT as load_rast read it: a save replaces the file only while it
// still holds those bytes.
inline data_file rast_file{rast_dat, {}};

// load_data of RAST.DAT into rast_file.
std::optional<safeio::ReadFailure> load_rast();

// save_data of rast_file; a rewrite in place first keeps the new bytes in
// `recovery` (write_recovery's base).
safeio::SaveReport save_rast(const std::string& recovery);
