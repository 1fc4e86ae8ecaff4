// SPDX-License-Identifier: MIT
#include "datafile/rastfile.h"

safeio::pieces data_file::as_read() const
{
    return {head, loaded_tail()};
}

std::optional<safeio::ReadFailure> load_data(const std::string& path, data_file& out, load_notes* notes, std::size_t limit)
{
    out.path = path;
    out.head.clear();
    std::vector<uint8_t> bytes;
    // A failed read returns before decode_records runs, with out holding the new path and an empty
    // head.
    if (auto failed = path == "-" ? safeio::read_input(path, bytes, limit) : safeio::read_file(path.c_str(), bytes, limit))
        return failed;
    // This also empties tail_as_loaded, so loaded_tail() gives the tail set below. The head must
    // be copied out before the erase drops it from bytes.
    const std::size_t at = decode_records(bytes, notes);
    out.head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    // The rest becomes the tail where it lies: one buffer, no second copy.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    tail = std::move(bytes);
    return std::nullopt;
}

saved_image::saved_image() : records(encode_records()) {}

safeio::SaveReport save_data(const data_file& f, const safeio::ReplaceOptions& options)
{
    // The temporary saved_image lives until replace_file returns, which keeps the spans into its
    // records valid.
    return safeio::replace_file(f.path, saved_image().bytes(), f.as_read(), options);
}

std::optional<safeio::ReadFailure> load_rast() { return load_data(rast_dat, rast_file); }

safeio::SaveReport save_rast(const std::string& recovery)
{
    // The other options keep their defaults: a ".bak" backup and a lock wait of 5000 ms.
    safeio::ReplaceOptions options;
    options.recovery = recovery;
    return save_data(rast_file, options);
}
