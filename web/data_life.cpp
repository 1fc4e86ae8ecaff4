// SPDX-License-Identifier: MIT
#include "web/data_life.h"

#include <array>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "core/records.h"
#include "core/state.h"
#include "datafile/format.h"
#include "screens/colours.h"
#include "web/bridge.h"
#include "web/key_names.h"

namespace {

// The bytes before the tail as they were opened or last saved; empty for
// edits kept in the browser's storage, which stay unsaved until END.
std::vector<uint8_t> base_records;
// Whether the tail is still the one opened or last saved (an import may
// replace it).
bool tail_as_base = true;
// The bytes before the tail that the browser's storage holds now; empty for
// nothing. (The tail is kept apart, once: keep_tail.)
std::vector<uint8_t> stored;
// Whether the records in memory are data the page opened.
bool loaded = false;

// The most the page opens, as rastdat reads: the editor's memory (2 GiB)
// holds such a file about twice over (the bytes handed in and the tail, or
// the tail and a save's image).
constexpr std::size_t largest_file = std::size_t{512} << 20;

// "name:number name:number ...": how the script learns a table's numbers.
template <class T, std::size_t N>
std::string table_text(const std::pair<const char*, T> (&rows)[N])
{
    std::string t;
    for (const auto& [name, value] : rows)
        t += std::string(t.empty() ? "" : " ") + name + ":" + std::to_string(static_cast<int>(value));
    return t;
}

// Until a file is open: the selection screen's colours and what to do, on
// the screen and to a screen reader.
constexpr const char* waiting_text = "OPEN RAST.DAT, OR DROP IT HERE";
void draw_waiting_screen()
{
    con::reset();
    con::textmode(1);
    con::_setcursortype(0);
    con::textcolor(text_colour);
    con::textbackground(screen_bg);
    con::clrscr();
    con::gotoxy(3, 2);
    con::cprintf(waiting_text);
    page::show(con::screen());
    page::bridge::speak(waiting_text);
}

}  // namespace

namespace page {

void introduce()
{
    bridge::introduce({palette_css(), table_text(page::named_keys), table_text(page::named_events), cannot_load_message, largest_file,
                       "larger than the " + std::to_string(largest_file >> 20) + " MiB that the page opens"});
    draw_waiting_screen();
}

void restart_screens()
{
    con::reset();
    // reset_state() clears the records too; the blocks and the tail stay.
    const std::array<systems, 42> records = sys;
    reset_state();
    sys = records;
}

void tail_replaced()
{
    tail_as_base = false;
    bridge::keep_tail(tail);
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
            bytes = {};
            base_records = recovered ? std::vector<uint8_t>{} : encode_records();
            tail_as_base = true;
            stored.clear();
            // Kept apart, once for each opening (kept edits of an earlier
            // page may hold it in their one entry).
            bridge::keep_tail(tail);
            loaded = true;
        } catch (const std::bad_alloc&) {
            base_records.clear();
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
    bridge::hand_over_save(encode());
    base_records = encode_records();
    tail_as_base = true;
    stored.clear();
    bridge::forget_kept();
}

void keep_edits()
{
    // What END would save is these bytes, then the tail.
    const std::vector<uint8_t> now = encode_records();
    if (now == base_records && tail_as_base) {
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
