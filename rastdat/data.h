#pragma once
// The data file as rastdat works on it: loading a file into the record
// table and the blocks, a copy of all that to compare, and the
// one function through which every write of a data file goes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"

namespace rastdat {

// Everything the loader fills.
struct data_state {
    std::array<systems, 42> recs{};
    std::array<uint8_t, 250> b1{}, b2{}, b3{};
    std::vector<uint8_t> rest;

    static data_state capture() { return {sys, a1, a2, a3, tail}; }
    bool operator==(const data_state&) const = default;
};

// Reads standard input whole; false when a read fails.
bool read_standard_input(std::vector<uint8_t>& bytes);

// Reads `path` ("-": standard input) whole into `bytes` and decodes it into sys, a1..a3 and tail.
// nullopt on success, else why it cannot be read.
std::optional<std::string> load_data_file(const std::string& path, std::vector<uint8_t>& bytes,
                                          load_notes* notes = nullptr);

// What write_data_file did: on failure `error` says why and what became of
// the file; `note` says what went wrong on the way to a save that worked.
struct write_outcome {
    std::optional<std::string> error;
    std::optional<std::string> note;
};

// Replaces the data file at `path`, which held `old_bytes` when it was read,
// with `new_bytes`, by the editor's safe save: only while it still holds
// `old_bytes`, keeping the old file as path.bak unless `backup` is false
// (see replace_file).
write_outcome write_data_file(const std::string& path, std::span<const uint8_t> old_bytes,
                              std::span<const uint8_t> new_bytes, bool backup = true);

}  // namespace rastdat
