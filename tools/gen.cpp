// SPDX-License-Identifier: MIT
#include "tools/gen.h"

#include <algorithm>
#include <span>

#include "core/records.h"

namespace rastgen {

namespace {

// The two names the loader's repairs give: an invented name never looks like
// a repaired record.
constexpr std::string_view taken[] = {"APOLLO", "BOOSTERS"};

constexpr std::string_view onsets[] = {"B", "D", "F", "G", "K", "L", "M", "N", "P", "R",
                                       "S", "T", "V", "Z", "KR", "TR", "ST", "DR", "VL", "GR"};
// Every vowel sound is two letters, so no invented name holds a word that has
// a single vowel between consonants, as most real names of hardware do.
constexpr std::string_view vowels[] = {"AE", "AI", "EA", "EI", "EO", "IA", "IE", "OA", "OE", "UA", "UE"};
constexpr std::string_view codas[] = {"", "", "", "N", "R", "X", "S", "K", "L"};

template <std::size_t N>
std::string_view pick(rng& r, const std::string_view (&from)[N])
{
    return from[r.below(N)];
}

uint8_t letter(rng& r) { return static_cast<uint8_t>('A' + r.below(26)); }

void fill(rng& r, std::span<uint8_t> block)
{
    for (auto& b : block)
        b = r.byte();
}

std::vector<uint8_t> letters(rng& r, std::size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = letter(r);
    return v;
}

// Plausible value ranges for the eight figures, in the order of `figures`.
struct range {
    int32_t lo, hi;
};
constexpr range plausible[] = {
    {40, 900},     // PROGRAM COST
    {1, 60},       // UNIT COST
    {1, 40},       // R&D COST
    {5, 60},       // SAFETY
    {2, 9},        // MAX R&D
    {70, 98},      // MAX SAFETY
    {50, 30000},   // WEIGHT
    {100, 25000},  // MAX PAYLOAD
};

void place_figures(rng& r, record_bytes& rec, int16_t row)
{
    systems s;
    // Bytes that are no figure: small opaque values.
    for (int16_t j = 1; j < ct[row]; ++j)
        s.parms[static_cast<std::size_t>(j)] = static_cast<uint8_t>(r.below(16));
    // Last figure first: on row 3 MAX PAYLOAD's high byte is R&D COST's byte,
    // and R&D COST is the one that should look sensible.
    for (std::size_t f = figures.size(); f-- > 0;) {
        if (!has_figure(row, figures[f]))
            continue;
        int32_t v = r.in(plausible[f].lo, plausible[f].hi);
        if (f == 0 && flds[static_cast<std::size_t>(row) * 12 + 1] == no_high_byte)
            v = r.in(5, 250);  // the one-byte PROGRAM COST of row 18
        store_figure(s, row, figures[f], static_cast<uint32_t>(v));
    }
    rec.parms = s.parms;
}

int name_length(rng& r) { return r.below(8) == 0 ? r.in(1, 14) : r.in(3, 10); }

record_bytes& pick_record(rng& r, file_image& img) { return img.recs[r.below(42)]; }

}  // namespace

uint64_t rng::next()
{
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::vector<uint8_t> file_image::bytes() const
{
    std::vector<uint8_t> out(a1.begin(), a1.end());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        if (i == 21)
            out.insert(out.end(), a2.begin(), a2.end());
        const record_bytes& r = recs[i];
        out.push_back(r.L);
        out.insert(out.end(), r.name.begin(), r.name.end());
        const auto n = ct[layout_row(static_cast<int16_t>(i))];
        out.insert(out.end(), r.parms.begin(), r.parms.begin() + n);
    }
    out.insert(out.end(), a3.begin(), a3.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

void set_sound_name(record_bytes& r, std::string_view name)
{
    r.L = static_cast<uint8_t>(name.size() - 1);
    r.name.assign(name.begin(), name.end());
    r.parms[0] = static_cast<uint8_t>(r.L - 18);
}

std::string invent_name(rng& r, int len)
{
    for (;;) {
        std::string s;
        while (static_cast<int>(s.size()) < len) {
            s += pick(r, onsets);
            s += pick(r, vowels);
            s += pick(r, codas);
        }
        s.resize(static_cast<std::size_t>(len));
        if (std::find(std::begin(taken), std::end(taken), s) == std::end(taken))
            return s;
    }
}

file_image realistic(uint64_t seed)
{
    rng r(seed);
    file_image img;
    fill(r, img.a1);
    fill(r, img.a2);
    fill(r, img.a3);
    for (std::size_t i = 0; i < img.recs.size(); ++i) {
        record_bytes& rec = img.recs[i];
        place_figures(r, rec, layout_row(static_cast<int16_t>(i)));
        set_sound_name(rec, invent_name(r, name_length(r)));
    }
    return img;
}

std::vector<std::string_view> variant_names()
{
    return {"sound", "boosters", "longname", "truncated", "trailing", "empty", "short", "zeroname"};
}

std::optional<std::vector<uint8_t>> variant(std::string_view name, uint64_t seed)
{
    file_image img = realistic(seed);
    rng r(seed ^ 0x5eed5eed5eed5eedULL);  // the damage draws its own numbers
    if (name == "sound") {
    } else if (name == "boosters") {
        // L = 0, and the second byte after it 255: a name field of 9 bytes.
        record_bytes& b = img.recs[r.below(10)];
        b.L = 0;
        b.name = letters(r, 9);
        b.name[1] = 255;
        // Record 10 then holds 4 stray bytes after its L + 1 letters.
        record_bytes& a = img.recs[10];
        a.L = static_cast<uint8_t>(r.in(1, 5));
        a.name = letters(r, std::size_t{a.L} + 1 + 4);
    } else if (name == "longname") {
        for (int k = 0; k < 3; ++k) {
            record_bytes& l = pick_record(r, img);
            l.L = static_cast<uint8_t>(r.in(14, 254));
            l.name = letters(r, std::size_t{l.L} + 1);
        }
    } else if (name == "truncated") {
        auto bytes = img.bytes();
        bytes.resize(r.below(static_cast<uint32_t>(bytes.size())));
        return bytes;
    } else if (name == "trailing") {
        img.tail.resize(static_cast<std::size_t>(r.in(1, 64)));
        fill(r, img.tail);
    } else if (name == "empty") {
        for (auto& rec : img.recs)
            if (r.below(3) == 0)
                set_sound_name(rec, "");
    } else if (name == "short") {
        for (auto& rec : img.recs)
            set_sound_name(rec, r.below(2) ? std::string(1, static_cast<char>(letter(r))) : "");
    } else if (name == "zeroname") {
        for (int k = 0; k < 4; ++k) {
            record_bytes& z = pick_record(r, img);
            set_sound_name(z, invent_name(r, r.in(3, 14)));
            z.name[r.below(static_cast<uint32_t>(z.name.size()))] = 0;
        }
    } else {
        return std::nullopt;
    }
    return img.bytes();
}

std::vector<fixture> fixtures()
{
    std::vector<fixture> v = {{"demo/RAST.DAT", "sound", 1}};
    for (const auto& [var, seed] : std::initializer_list<std::pair<std::string_view, uint64_t>>{
             {"sound", 1}, {"sound", 2}, {"boosters", 1}, {"boosters", 2}, {"longname", 1},
             {"truncated", 1}, {"truncated", 2}, {"truncated", 3}, {"trailing", 1},
             {"empty", 1}, {"short", 1}, {"zeroname", 1}})
        v.push_back({"fuzz/corpus/gen-" + std::string(var) + "-" + std::to_string(seed), var, seed});
    return v;
}

}  // namespace rastgen
