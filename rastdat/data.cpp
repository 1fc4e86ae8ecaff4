#include "rastdat/data.h"

#include <cerrno>
#include <cstring>

#include "datafile/safe_file.h"

namespace rastdat {

data_state data_state::capture() { return {sys, a1, a2, a3, tail}; }

void data_state::restore() const
{
    sys = recs;
    a1 = b1;
    a2 = b2;
    a3 = b3;
    tail = rest;
}

std::optional<std::string> load_data_file(const std::string& path, std::vector<uint8_t>& bytes,
                                          load_notes* notes)
{
    errno = 0;
    if (!load_file(path.c_str(), bytes))
        return errno != 0 ? std::string(std::strerror(errno)) : std::string("not a regular file");
    decode(bytes, notes);
    return std::nullopt;
}

std::optional<std::string> write_data_file(const std::string& path, std::span<const uint8_t> old_bytes,
                                           std::span<const uint8_t> new_bytes)
{
    (void)old_bytes;
    return save_atomically(path.c_str(), new_bytes);
}

bool owned_byte(int16_t row, std::size_t at)
{
    if (at == 0)
        return true;
    for (const auto& f : figures) {
        if (!has_figure(row, f))
            continue;
        const auto b = bytes_of(row, f);
        if (static_cast<std::size_t>(b.lo) == at || (b.hi >= 0 && static_cast<std::size_t>(b.hi) == at))
            return true;
    }
    return false;
}

}  // namespace rastdat
