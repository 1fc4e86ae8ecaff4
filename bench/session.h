// SPDX-License-Identifier: MIT
#pragma once
// The scripted editing session the benchmarks replay: a few hundred keys
// that scroll both panes, open records, type names and numbers and end on
// END. Each key is kept both as the bytes an xterm sends for it and as the
// key code the screens read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace bench {

enum class Kind { movement, entry, opening, end };
std::string_view kind_name(Kind k);

struct Key {
    std::string bytes;  // what the terminal sends, keypad in application mode
    int16_t code;       // what the screens read
    Kind kind;
};

// Bytes an xterm-256color sends for a key code.
std::string terminal_bytes(int16_t code);

std::vector<Key> editing_session();

// Loads `file` as the program does and runs the selection screen over
// `keys` in process. Returns the screen model at every key read: element i
// is what the user sees when key i is read, element 0 the first frame.
// Empty when the keys do not end the run exactly at their last one.
std::vector<con::ScreenModel> session_frames(const std::vector<uint8_t>& file, const std::vector<Key>& keys);

// As session_frames, for keys that leave the program running: the screen
// model at every key read, the last one what the user sees after the last
// key. Empty when the program ends before its last key.
std::vector<con::ScreenModel> frames_after(const std::vector<uint8_t>& file, const std::vector<Key>& keys);

// A burst: keys that reach the editor in one write (a held key, a paste),
// after a prelude of keys sent one at a time.
struct Burst {
    std::string name;
    std::vector<Key> prelude, keys;
};
std::vector<Burst> bursts();

// A generated RAST.DAT, the same on every run.
std::vector<uint8_t> fixture_file();

}  // namespace bench
