/*
 * Loads and saves RAST.DAT, checking each save against the bytes last read.
 */
#include "datafile/rastfile.h"

std::optional<ReadFailure> load_rast()
{
    if (auto failed = read_file(rast_dat, rast_read))
        return failed;
    decode(rast_read);
    return std::nullopt;
}

SaveReport save_rast(std::span<const uint8_t> file, const std::string& recovery)
{
    ReplaceOptions options;
    options.recovery = recovery;
    // An expected span is passed even when empty, so a missing RAST.DAT counts as changed.
    return replace_file(rast_dat, file, std::span<const uint8_t>(rast_read), options);
}
