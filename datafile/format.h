// SPDX-License-Identifier: MIT
#pragma once
// RAST.DAT's byte layout: the loader's reading of a file image, with its two
// repairs, and the saver's writing of one. Every byte rule of the file lives
// here; the layout tables it reads (ct) are core's. No system calls: the
// files themselves are safe_file's.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/records.h"

// Lengths of the three opaque blocks; each buffer holds 250 bytes.
inline constexpr std::size_t a1_len = 206;  // header, before the American records
inline constexpr std::size_t a2_len = 233;  // between the American and Soviet records
inline constexpr std::size_t a3_len = 224;  // trailer, after the Soviet records

inline std::array<uint8_t, 250> a1{};
inline std::array<uint8_t, 250> a2{};
inline std::array<uint8_t, 250> a3{};

// Bytes that stood after the trailer block. The format has none, but a file
// that carries some keeps them: the saver writes them back after a3. They
// may be as large as the file: they are moved, never copied, on the way
// from the file to memory and back (see rastfile.h).
inline std::vector<uint8_t> tail;

// The tail as the last load found it, once replace_tail has put other bytes
// in its place: a save checks that the file still holds what was read.
inline std::optional<std::vector<uint8_t>> tail_as_loaded;

// Puts `bytes` in the place of tail (when they differ), keeping the tail as
// loaded in tail_as_loaded.
void replace_tail(std::vector<uint8_t> bytes);

// The tail as the last load found it: tail_as_loaded once replace_tail has
// replaced it, else tail itself.
std::span<const uint8_t> loaded_tail();

inline int8_t ln = 0;    // the name-length byte just read, plus 1
inline uint8_t test = 0; // the byte looked at ahead for the BOOSTERS repair
inline int8_t ft = 0;    // 1 once the BOOSTERS repair has been applied
inline int16_t cl = 0;   // parameter-block length of the current record

// What the loader met on its way through a file, for tools that report what
// loading does to it. Nothing of it changes what is loaded.
struct load_notes {
    enum class part { none, header, record, middle, trailer };
    std::array<uint8_t, 42> L{};  // each record's name-length byte as read (255 past the end)
    int boosters = -1;            // the first record the BOOSTERS repair named, or -1
    bool apollo = false;          // whether record 10 got the APOLLO repair
    part cut_in = part::none;     // the part in which the file ended short
    int cut_record = -1;          // the record it ended in, when cut_in is part::record
};

// What the loader says when RAST.DAT cannot be read, as it always has: no
// line end, the reason follows on a line of its own.
inline constexpr const char* cannot_load_message = "FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY ";

// Loads a whole file image into sys, a1..a3 and tail, as the loader reads
// RAST.DAT: from a clean state, with both repairs, never failing. With
// `notes`, also says what it met on the way.
void decode(std::span<const uint8_t> file, load_notes* notes = nullptr);

// decode without the tail: tail is left empty (tail_as_loaded too), and the
// result is where in `file` the tail begins.
std::size_t decode_records(std::span<const uint8_t> file, load_notes* notes = nullptr);

// Sets each record's first parameter byte from its name's length, as the
// saver does before it writes: after it, sys is what a save writes.
void set_name_length_bytes();

// The file image the saver writes from sys, a1..a3 and tail. Like the saver
// it first calls set_name_length_bytes(); it touches none of the screens'
// shared variables.
std::vector<uint8_t> encode();

// What encode writes before the tail: the file image is this, then tail.
std::vector<uint8_t> encode_records();

// Everything the loader fills (sys, a1..a3 and tail), held apart from them:
// to compare two loaded files, or to put a loaded file back. The tail may
// be as large as the file: take() moves it.
struct data_snapshot {
    std::array<systems, 42> records{};
    std::array<uint8_t, 250> header{}, middle{}, trailer{};
    std::vector<uint8_t> tail;

    // A copy of what is loaded, the tail included.
    static data_snapshot capture();
    // The same, moving the tail out (tail is left empty).
    static data_snapshot take();
    // take() of the data as a save writes it: set_name_length_bytes() first.
    static data_snapshot take_as_saved();
    // Puts a copy of the snapshot back as what is loaded.
    void restore() const;

    bool operator==(const data_snapshot&) const = default;
};
