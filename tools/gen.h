// SPDX-License-Identifier: MIT
#pragma once
// Generator of RAST.DAT images for the demo, the tests and the fuzz corpus:
// realistic files with invented names and plausible figures, and the damaged
// variants the loader has to cope with. Deterministic per seed.
//
// It lays out the bytes itself instead of calling the saver, so that tests
// check the data file code against a second, independent writer, and so that
// it can write what the saver never would (the damaged records).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastgen {

// splitmix64: the same numbers for the same seed on every platform.
class rng {
public:
    explicit rng(uint64_t seed) : s_(seed) {}
    uint64_t next();
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    int32_t in(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(below(static_cast<uint32_t>(hi - lo + 1))); }
    uint8_t byte() { return static_cast<uint8_t>(next()); }

private:
    uint64_t s_;
};

// One record as it stands in the file.
struct record_bytes {
    uint8_t L = 255;                  // name-length byte
    std::vector<uint8_t> name;        // every byte between L and the block: L + 1 in a sound record
    std::array<uint8_t, 42> parms{};  // the first ct[row] are written
};

struct file_image {
    std::array<uint8_t, 206> a1{};
    std::array<record_bytes, 42> recs;
    std::array<uint8_t, 233> a2{};
    std::array<uint8_t, 224> a3{};
    std::vector<uint8_t> tail;  // after the trailer block

    std::vector<uint8_t> bytes() const;
};

// A record as the saver writes it: L = letters - 1 (255 when empty), the
// letters, and parms[0] = (L - 18) mod 256.
void set_sound_name(record_bytes& r, std::string_view name);

// An invented name of `len` letters A..Z, never one the loader's repairs give.
std::string invent_name(rng& r, int len);

// A sound file: invented names of 1..14 letters, plausible figures placed by
// flds, random opaque blocks.
file_image realistic(uint64_t seed);

// Variants by name:
//   sound      a realistic file
//   boosters   a BOOSTERS-damaged record (L = 0, 255 two bytes on) below
//              index 10, and record 10 damaged for the APOLLO repair
//   longname   some records with name-length bytes 14..254
//   truncated  a realistic file cut short
//   trailing   a realistic file with bytes after the trailer block
//   empty      some empty names (L = 255)
//   short      names of one letter and empty names
//   zeroname   names holding a zero byte
std::vector<std::string_view> variant_names();
std::optional<std::vector<uint8_t>> variant(std::string_view name, uint64_t seed);

// The committed files the generator makes: demo/RAST.DAT and the fuzz seed
// corpus, as paths relative to the source tree.
struct fixture {
    std::string path;
    std::string_view variant;
    uint64_t seed;
};
std::vector<fixture> fixtures();

}  // namespace rastgen
