// SPDX-License-Identifier: MIT
#include "web/data_life.h"

#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/records.h"
#include "core/state.h"
#include "datafile/format.h"
#include "screens/colours.h"
#include "web/bridge.h"
#include "web/key_names.h"

namespace {

// What was opened or last saved, as the saver writes it; empty for edits kept
// in the browser's storage, which stay unsaved until END.
std::vector<uint8_t> base;
// What the browser's storage holds now; empty for nothing.
std::vector<uint8_t> stored;
// Whether the records in memory are data the page opened.
bool loaded = false;

// The most the editor's memory can take in one piece (its lengths are 32-bit).
constexpr std::size_t largest_file = 0x7fffffff;

std::string key_table()
{
    std::string t;
    for (const auto& [name, code] : page::named_keys)
        t += std::string(t.empty() ? "" : " ") + name + ":" + std::to_string(code);
    return t;
}

std::string event_table()
{
    std::string t;
    for (const auto& [name, event] : page::named_events)
        t += std::string(t.empty() ? "" : " ") + name + ":" + std::to_string(static_cast<int>(event));
    return t;
}

// Until a file is open: the selection screen's colours and what to do.
void draw_waiting_screen()
{
    con::reset();
    con::textmode(1);
    con::_setcursortype(0);
    con::textcolor(text_colour);
    con::textbackground(screen_bg);
    con::clrscr();
    con::gotoxy(3, 2);
    con::cprintf("OPEN RAST.DAT, OR DROP IT HERE");
    page::show(con::screen());
}

}  // namespace

namespace page {

void introduce()
{
    bridge::introduce({palette_css(), key_table(), event_table(), cannot_load_message, largest_file});
    draw_waiting_screen();
}

void restore(const rastdat::data_state& d)
{
    sys = d.recs;
    a1 = d.b1;
    a2 = d.b2;
    a3 = d.b3;
    tail = d.rest;
}

void restart_screens()
{
    con::reset();
    const rastdat::data_state d = rastdat::data_state::capture();
    reset_state();
    restore(d);
}

void open_data(Reopen how)
{
    // A file too large for the page's memory cannot be loaded: as the
    // terminal editor does, say so. Refused before anything was read, the
    // data open before stays open; else the page waits for another file.
    bool keep = how == Reopen::same_data;
    while (!keep) {
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(bridge::wait_for_data());
        } catch (const std::bad_alloc&) {
            bridge::refuse_data("out of memory", loaded ? bridge::Still::data_open_before : bridge::Still::nothing);
            if (loaded)
                break;
            continue;
        }
        try {
            loaded = false;
            const bool recovered = bridge::take_data(bytes) == bridge::Origin::kept_edits;
            decode(bytes);
            base = recovered ? std::vector<uint8_t>{} : encode();
            stored.clear();
            loaded = true;
        } catch (const std::bad_alloc&) {
            base.clear();
            stored.clear();
            bridge::refuse_data("out of memory", bridge::Still::nothing);
            draw_waiting_screen();
        }
        keep = loaded;
    }
    restart_screens();
}

void save_at_end()
{
    const std::vector<uint8_t> file = encode();
    if (!bridge::hand_over_save(file))
        return;
    base = file;
    stored.clear();
    bridge::forget_kept();
}

void keep_edits()
{
    const std::vector<uint8_t> now = encode();
    if (now == base) {
        if (!stored.empty())
            bridge::forget_kept();
        stored.clear();
        return;
    }
    if (now != stored) {
        bridge::keep(now);
        stored = now;
    }
}

}  // namespace page
