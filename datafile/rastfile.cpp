// SPDX-License-Identifier: MIT
#include "datafile/rastfile.h"

pieces data_file::as_read() const
{
    return {head, tail_as_loaded ? std::span<const uint8_t>(*tail_as_loaded) : std::span<const uint8_t>(tail)};
}

std::optional<ReadFailure> load_data(const std::string& path, data_file& out, load_notes* notes, std::size_t limit)
{
    out.path = path;
    out.head.clear();
    std::vector<uint8_t> bytes;
    if (auto failed = path == "-" ? read_input(path, bytes, limit) : read_file(path.c_str(), bytes, limit))
        return failed;
    const std::size_t at = decode_records(bytes, notes);
    out.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    // The rest becomes the tail where it lies: one buffer, no second copy.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    tail = std::move(bytes);
    return std::nullopt;
}

pieces saved_image(std::vector<uint8_t>& records)
{
    records = encode_records();
    return {records, tail};
}

SaveReport save_data(const data_file& f, const ReplaceOptions& options)
{
    std::vector<uint8_t> records;
    return replace_file(f.path, saved_image(records), f.as_read(), options);
}

std::optional<ReadFailure> load_rast() { return load_data(rast_dat, rast_file); }

SaveReport save_rast(const std::string& recovery)
{
    ReplaceOptions options;
    options.recovery = recovery;
    return save_data(rast_file, options);
}
