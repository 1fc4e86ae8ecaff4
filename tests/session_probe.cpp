// SPDX-License-Identifier: MIT
// session_probe: runs the screens over a data file with scripted keys on the
// test backend, as the editor runs them, for tests that compare another
// front end (the web page) with it.
//   session_probe IN OUT KEY...   writes what END saves to OUT. Each KEY is
//                                 one character (its code) or the name of a
//                                 key as the page's key table names it (Tab,
//                                 ShiftTab, ArrowDown, Enter, ...). Status 1
//                                 when the keys end before END.
//   session_probe --rows IN       prints the first screen's 25 rows, each
//                                 cell as a UTF-8 terminal shows it.
//   session_probe --cells IN      prints the first screen's cells in hex,
//                                 character and attribute byte, row by row.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "core/state.h"
#include "datafile/format.h"
#include "datafile/safe_file.h"
#include "screens/screens.h"
#include "terminal/looks.h"
#include "web/key_names.h"

namespace {

// 0 for a name that is no key.
int16_t key_code(const std::string& name)
{
    if (name.size() == 1)
        return static_cast<unsigned char>(name[0]);
    for (const auto& [n, code] : page::named_keys)
        if (name == n)
            return code;
    return 0;
}

bool load(const char* path)
{
    std::vector<uint8_t> bytes;
    if (const auto failed = read_file(path, bytes)) {
        std::fprintf(stderr, "session_probe: %s: %s\n", path, failed->reason.c_str());
        return false;
    }
    reset_state();
    con::reset();
    decode(bytes);
    return true;
}

// The first screen the editor shows for the file at `in`.
std::optional<con::ScreenModel> first_screen(const char* in)
{
    if (!load(in))
        return std::nullopt;
    con::ScriptBackend keys({});
    con::use_backend(&keys);
    try {
        displ();
    } catch (const con::ScriptExhausted&) {
    }
    return keys.snapshots.at(0);
}

int cells(const char* in)
{
    const auto s = first_screen(in);
    if (!s)
        return 2;
    for (const con::Cell c : s->cells)
        std::printf("%02x%02x", c.ch, c.attr);
    std::printf("\n");
    return 0;
}

int rows(const char* in)
{
    const auto first = first_screen(in);
    if (!first)
        return 2;
    const con::ScreenModel& s = *first;
    const con::TerminalLooks looks(con::Colours::direct, {}, true);
    for (int y = 1; y <= con::rows; ++y) {
        std::string line;
        for (int x = 1; x <= con::cols; ++x)
            line += looks.glyph_of(s.at(x, y));
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--rows")
        return rows(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--cells")
        return cells(argv[2]);
    if (argc < 3) {
        std::fputs("usage: session_probe IN OUT KEY...\n       session_probe --rows IN\n       session_probe --cells IN\n", stderr);
        return 2;
    }
    if (!load(argv[1]))
        return 2;
    std::vector<int16_t> codes;
    for (int i = 3; i < argc; ++i) {
        const int16_t k = key_code(argv[i]);
        if (k == 0) {
            std::fprintf(stderr, "session_probe: %s: no such key\n", argv[i]);
            return 2;
        }
        codes.push_back(k);
    }
    con::ScriptBackend keys(codes);
    con::use_backend(&keys);
    try {
        displ();
    } catch (const con::ScriptExhausted& e) {
        std::fprintf(stderr, "session_probe: %s\n", e.what());
        return 1;
    }
    const std::vector<uint8_t> saved = encode();
    if (const auto why = save_atomically(argv[2], saved)) {
        std::fprintf(stderr, "session_probe: %s: %s\n", argv[2], why->c_str());
        return 2;
    }
    return 0;
}
