// SPDX-License-Identifier: MIT
#include "core/records.h"

namespace {

int16_t entry(int16_t row, int8_t column) { return flds[row * 12 + column]; }

}  // namespace

// Offset 0 can mean absent because parms[0] holds the name-length byte.
bool has_figure(int16_t row, const figure& f) { return entry(row, f.presence) > 0; }

int32_t read_figure(const systems& s, int16_t row, const figure& f)
{
    const figure_bytes b = bytes_of(row, f);
    const uint8_t lo = s.parms[b.lo];
    if (f.hi < 0)
        return static_cast<int8_t>(lo);
    // This row keeps a two-byte figure in one byte: 200 reads as 200, where a plain one-byte
    // figure reads as -56.
    if (b.hi < 0)
        return lo;
    // The cast brings back the sign: bytes 24 and 252 make 64536, which reads as -1000.
    return static_cast<int16_t>(lo + 256 * s.parms[b.hi]);
}

void store_figure(systems& s, int16_t row, const figure& f, uint32_t n)
{
    const figure_bytes b = bytes_of(row, f);
    s.parms[b.lo] = static_cast<uint8_t>(n);
    if (b.hi >= 0)
        s.parms[b.hi] = static_cast<uint8_t>(n >> 8);
}

std::optional<int16_t> list_position(int16_t index)
{
    if (index < 0 || index > 41 || index == hidden_record)
        return std::nullopt;
    if (index > 20)
        return static_cast<int16_t>(index - 20);
    // Records before the hidden one count from 1 (16 is at 17); those after it fill its gap, so 18
    // is at 18.
    return static_cast<int16_t>(index < hidden_record ? index + 1 : index);
}

std::optional<int16_t> record_at(bool soviet, int16_t position)
{
    if (soviet)
        return position >= 1 && position <= 21 ? std::optional<int16_t>(position + 20) : std::nullopt;
    if (position < 1 || position > 20)
        return std::nullopt;
    // Undoes list_position: position 17 gives record 16, position 18 gives record 18.
    return static_cast<int16_t>(position <= hidden_record ? position - 1 : position);
}

// Presence is not checked here. An absent figure can give offset 0, so ask has_figure before
// storing or the name-length byte is overwritten.
figure_bytes bytes_of(int16_t row, const figure& f)
{
    const int16_t lo = entry(row, f.lo);
    if (f.hi < 0)
        return {lo, -1};
    const int16_t hi = entry(row, f.hi);
    return {lo, hi == no_high_byte ? int16_t{-1} : hi};
}

figure_range range_of(int16_t row, const figure& f)
{
    if (f.hi < 0)
        return {-128, 127};
    if (bytes_of(row, f).hi < 0)
        return {0, 255};
    return {-32768, 32767};
}

const figure* figure_by_label(std::string_view label)
{
    for (const auto& f : figures)
        if (label == f.label)
            return &f;
    return nullptr;
}
