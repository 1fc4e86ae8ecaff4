// SPDX-License-Identifier: MIT
#include "bench/session.h"

#include "console/script_backend.h"
#include "core/state.h"
#include "datafile/format.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "tools/gen.h"

namespace bench {

std::string_view kind_name(Kind k)
{
    switch (k) {
    case Kind::movement:
        return "movement";
    case Kind::entry:
        return "entry";
    case Kind::opening:
        return "opening a screen";
    case Kind::end:
        return "END";
    }
    return "?";
}

std::string terminal_bytes(int16_t code)
{
    switch (code) {
    case key_tab:
        return "\t";
    case key_shift_tab:
        return "\x1b[Z";
    case key_enter:
        return "\r";
    case key_backspace:
        return "\x7f";
    case key_up:
        return "\x1bOA";
    case key_down:
        return "\x1bOB";
    case key_pgup:
        return "\x1b[5~";
    case key_pgdn:
        return "\x1b[6~";
    default:
        return std::string(1, static_cast<char>(code));
    }
}

namespace {

class Script {
public:
    void add(int16_t code, Kind kind, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            keys.push_back({terminal_bytes(code), code, kind});
    }
    void type(std::string_view text)
    {
        for (char c : text)
            add(c == '\b' ? key_backspace : static_cast<int16_t>(c), Kind::entry);
    }

    // On an open edit screen, field cursor on the name: a new name, a number
    // into each of the first two figures (every layout has two), a round of
    // field moves, then END and Enter back to the selection screen.
    void edit(std::string_view name, std::string_view first, std::string_view second)
    {
        type(name);
        if (name.size() < 14)
            type("\r");
        add(key_down, Kind::movement);
        type(first);
        type("\r");
        add(key_down, Kind::movement);
        type(second);
        type("\r");
        add(key_down, Kind::movement, 6);
        add(key_up, Kind::movement, 6);
        add(key_tab, Kind::movement, 2);
        add(key_shift_tab, Kind::movement, 2);
        add(key_up, Kind::movement, 3);  // to the name, then round to END
        add(key_enter, Kind::opening);
    }

    std::vector<Key> keys;
};

}  // namespace

std::vector<Key> editing_session()
{
    Script s;
    // American pane: down past its end, back up, page both ways.
    s.add(key_down, Kind::movement, 24);
    s.add(key_up, Kind::movement, 12);
    s.add(key_pgdn, Kind::movement);
    s.add(key_pgup, Kind::movement);
    s.add(key_pgdn, Kind::movement);
    s.add(key_enter, Kind::opening);
    s.edit("newname", "1234", "-5\b7");

    // Soviet pane.
    s.add(key_tab, Kind::movement);
    s.add(key_down, Kind::movement, 25);
    s.add(key_up, Kind::movement, 15);
    s.add(key_pgup, Kind::movement);
    s.add(key_pgdn, Kind::movement);
    s.add(key_up, Kind::movement, 4);
    s.add(key_enter, Kind::opening);
    s.edit("Fourteenletter", "99999", "42");

    // Back to the American pane, to the top, and two more records.
    s.add(key_shift_tab, Kind::movement);
    s.add(key_pgup, Kind::movement);
    s.add(key_down, Kind::movement, 3);
    s.add(key_enter, Kind::opening);
    s.edit("abc\b\bxyz", "007", "-");
    s.add(key_down, Kind::movement, 14);
    s.add(key_enter, Kind::opening);
    s.edit("q", "5000", "300");

    // The Soviet pane once more, then END.
    s.add(key_tab, Kind::movement);
    s.add(key_pgup, Kind::movement);
    s.add(key_down, Kind::movement, 12);
    s.add(key_enter, Kind::opening);
    s.edit("zzzz", "12", "-99");
    s.add(key_tab, Kind::movement);
    s.add(key_enter, Kind::end);
    return s.keys;
}

namespace {

// Runs the screens on `file` with `keys` as the script. The frames shown
// before each key, when the run ended as `must_finish` says (true: by END
// with every key read; false: still running when the keys ran out); else
// none.
std::vector<con::ScreenModel> run_script(const std::vector<uint8_t>& file, const std::vector<Key>& keys,
                                         bool must_finish)
{
    reset_state();
    decode(file);
    con::reset();
    std::vector<int16_t> codes;
    for (const auto& k : keys)
        codes.push_back(k.code);
    con::ScriptBackend backend(codes);
    con::use_backend(&backend);
    bool ran_out = false;
    try {
        displ();
    } catch (const con::ScriptExhausted&) {
        ran_out = true;
    }
    con::use_backend(nullptr);
    const bool finished = !ran_out && backend.keys_left() == 0;
    if (must_finish ? !finished : !ran_out)
        return {};
    return backend.snapshots;
}

}  // namespace

std::vector<con::ScreenModel> session_frames(const std::vector<uint8_t>& file, const std::vector<Key>& keys)
{
    return run_script(file, keys, true);
}

std::vector<con::ScreenModel> frames_after(const std::vector<uint8_t>& file, const std::vector<Key>& keys)
{
    return run_script(file, keys, false);
}

std::vector<Burst> bursts()
{
    const auto keys = [](std::initializer_list<int16_t> codes, int times = 1) {
        std::vector<Key> out;
        for (int i = 0; i < times; ++i)
            for (const int16_t c : codes)
                out.push_back({terminal_bytes(c), c, Kind::movement});
        return out;
    };
    const auto typed = [](std::string_view text) {
        std::vector<Key> out;
        for (const char c : text)
            out.push_back({terminal_bytes(c), static_cast<int16_t>(c), Kind::entry});
        return out;
    };
    std::vector<Burst> b;
    b.push_back({"movement: 20 Downs on the selection screen", {}, keys({key_down}, 20)});
    b.push_back({"focus: 25 Tabs on the selection screen", {}, keys({key_tab}, 25)});
    b.push_back({"edit-screen fields: 25 Tabs", keys({key_enter}), keys({key_tab}, 25)});
    std::vector<Key> number = typed("123456");
    number.push_back({terminal_bytes(key_enter), key_enter, Kind::entry});
    b.push_back({"number entry: 123456 and Enter on a figure", keys({key_enter, key_down}), number});
    return b;
}

std::vector<uint8_t> fixture_file() { return rastgen::realistic(1).bytes(); }

}  // namespace bench
