// SPDX-License-Identifier: MIT
// session_probe: runs the screens over a data file with scripted keys on the
// test backend, as the editor runs them, for tests that compare another
// front end (the web page) with it.
//   session_probe IN OUT KEY...   writes what END saves to OUT. Each KEY is
//                                 one character (its code), the name of a
//                                 key as the page's key table names it (Tab,
//                                 ShiftTab, ArrowDown, Enter, ...), or # and
//                                 a key code in decimal (#18176). Status 1
//                                 when the keys end before END.
//   session_probe --rows IN [KEY...]    prints the screen after the keys
//                                       (the first screen without any): its
//                                       25 rows, each cell as a UTF-8
//                                       terminal shows it;
//   session_probe --cells IN [KEY...]   its cells in hex, character and
//                                       attribute byte, row by row;
//   session_probe --cursor IN [KEY...]  where the terminal shows the cursor:
//                                       "COLUMN ROW", or "hidden".
//   session_probe --screens IN [KEY...] every screen, as the page runs the
//                                       editor: after END it starts again on
//                                       the data as saved. Each screen is a
//                                       line "screen", its 25 rows, 25 lines
//                                       of its cells' pens as a direct-colour
//                                       terminal shows them (three hex digits
//                                       a cell: text colour, background,
//                                       blink), its cursor; each END a line
//                                       "saved" and the bytes in hex.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/script_backend.h"
#include "core/state.h"
#include "datafile/format.h"
#include "datafile/safe_file.h"
#include "screens/screens.h"
#include "looks/looks.h"
#include "web/key_names.h"

namespace {

// 0 for a name that is no key.
int16_t key_code(const std::string& name)
{
    if (name.size() == 1)
        return static_cast<unsigned char>(name[0]);
    if (name.size() > 1 && name[0] == '#') {
        int code = 0;
        const char* end = name.data() + name.size();
        const auto [p, ec] = std::from_chars(name.data() + 1, end, code);
        return ec == std::errc{} && p == end && code > 0 && code <= INT16_MAX ? static_cast<int16_t>(code) : 0;
    }
    for (const auto& [n, code] : page::named_keys)
        if (name == n)
            return code;
    return 0;
}

bool load(const char* path)
{
    std::vector<uint8_t> bytes;
    if (const auto failed = safeio::read_file(path, bytes)) {
        std::fprintf(stderr, "session_probe: %s: %s\n", path, failed->reason.c_str());
        return false;
    }
    reset_state();
    con::reset();
    decode(bytes);
    return true;
}

// The key codes of names[0..n), or nullopt after saying which is no key.
std::optional<std::vector<int16_t>> key_codes(char** names, int n)
{
    std::vector<int16_t> codes;
    for (int i = 0; i < n; ++i) {
        const int16_t k = key_code(names[i]);
        if (k == 0) {
            std::fprintf(stderr, "session_probe: %s: no such key\n", names[i]);
            return std::nullopt;
        }
        codes.push_back(k);
    }
    return codes;
}

// The screen the editor shows for the file at `in` once it has taken `codes`
// and waits for the next key.
std::optional<con::ScreenModel> screen_after(const char* in, const std::vector<int16_t>& codes)
{
    if (!load(in))
        return std::nullopt;
    con::ScriptBackend keys(codes);
    con::use_backend(&keys);
    try {
        displ();
    } catch (const con::ScriptExhausted&) {
        return keys.snapshots.back();
    }
    std::fputs("session_probe: the keys reached the end of the editor\n", stderr);
    return std::nullopt;
}

void print_cells(const con::ScreenModel& s)
{
    for (const con::Cell c : s.cells)
        std::printf("%02x%02x", c.ch, c.attr);
    std::printf("\n");
}

void print_rows(const con::ScreenModel& s)
{
    const con::TerminalLooks looks(con::Colours::direct, {}, true);
    for (int y = 1; y <= con::rows; ++y) {
        std::string line;
        for (int x = 1; x <= con::cols; ++x)
            line += looks.glyph_of(s.at(x, y));
        std::printf("%s\n", line.c_str());
    }
}

// Where the terminal shows the cursor: column and row, or "hidden".
void print_cursor(const con::ScreenModel& s)
{
    if (s.cursor_visible)
        std::printf("%d %d\n", std::min(s.cx, con::cols), s.cy);
    else
        std::printf("hidden\n");
}

void print_pens(const con::ScreenModel& s)
{
    // The page's looks: each pen's colours are palette numbers.
    std::array<int, 16> number{};
    for (int n = 0; n < 16; ++n)
        number[static_cast<std::size_t>(n)] = n;
    const con::TerminalLooks looks(con::Colours::direct, number, true);
    for (int y = 1; y <= con::rows; ++y) {
        for (int x = 1; x <= con::cols; ++x) {
            const con::Pen& p = looks.pen_of(s.at(x, y));
            std::printf("%x%x%d", p.fg & 15, p.bg & 15, p.blink ? 1 : 0);
        }
        std::printf("\n");
    }
}

// Every screen of a session as the page runs it (web/main.cpp): END saves,
// and the screens start again on the records in memory.
int print_screens(const char* in, const std::vector<int16_t>& codes)
{
    if (!load(in))
        return 2;
    con::ScriptBackend keys(codes);
    con::use_backend(&keys);
    // Each save, after how many screens.
    std::vector<std::pair<std::size_t, std::vector<uint8_t>>> saves;
    try {
        for (;;) {
            displ();
            saves.emplace_back(keys.snapshots.size(), encode());
            con::reset();
            const auto records = sys;
            reset_state();
            sys = records;
        }
    } catch (const con::ScriptExhausted&) {
    }
    std::size_t next_save = 0;
    for (std::size_t i = 0; i < keys.snapshots.size(); ++i) {
        for (; next_save < saves.size() && saves[next_save].first == i; ++next_save) {
            std::printf("saved ");
            for (const uint8_t b : saves[next_save].second)
                std::printf("%02x", b);
            std::printf("\n");
        }
        std::printf("screen\n");
        print_rows(keys.snapshots[i]);
        print_pens(keys.snapshots[i]);
        print_cursor(keys.snapshots[i]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::pair<const char*, void (*)(const con::ScreenModel&)> shows[] = {
        {"--rows", print_rows}, {"--cells", print_cells}, {"--cursor", print_cursor}};
    for (const auto& [option, print] : shows) {
        if (argc >= 3 && std::string(argv[1]) == option) {
            const auto codes = key_codes(argv + 3, argc - 3);
            const auto s = codes ? screen_after(argv[2], *codes) : std::nullopt;
            if (!s)
                return 2;
            print(*s);
            return 0;
        }
    }
    if (argc >= 3 && std::string(argv[1]) == "--screens") {
        const auto codes = key_codes(argv + 3, argc - 3);
        return codes ? print_screens(argv[2], *codes) : 2;
    }
    if (argc < 3) {
        std::fputs("usage: session_probe IN OUT KEY...\n"
                   "       session_probe --rows|--cells|--cursor|--screens IN [KEY...]\n",
                   stderr);
        return 2;
    }
    if (!load(argv[1]))
        return 2;
    const auto codes = key_codes(argv + 3, argc - 3);
    if (!codes)
        return 2;
    con::ScriptBackend keys(*codes);
    con::use_backend(&keys);
    try {
        displ();
    } catch (const con::ScriptExhausted& e) {
        std::fprintf(stderr, "session_probe: %s\n", e.what());
        return 1;
    }
    const std::vector<uint8_t> saved = encode();
    if (const auto why = safeio::save_atomically(argv[2], saved)) {
        std::fprintf(stderr, "session_probe: %s: %s\n", argv[2], why->c_str());
        return 2;
    }
    return 0;
}
