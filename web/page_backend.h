// SPDX-License-Identifier: MIT
#pragma once
// The console backend of the web page: read_key shows the model in the page's
// <pre> (25 lines of 40 characters, each run of cells of one attribute a span
// whose classes name its DOS colours) and then waits, through Asyncify, for
// the page to hand over a key or a request of its own (open other data,
// export, import, compare, patches), which the backend passes to its handler.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "console/console.h"

namespace page {

// What the page's event queue holds besides keys (which are their key codes,
// never 0 or negative). The script learns the numbers from named_events.
enum class Event : int {
    reopen = -1,       // the page has other data to edit: start again on it
    export_json = -2,  // download `rastdat export`
    export_csv = -3,   // download `rastdat export --format csv`
    import = -4,       // apply the JSON or CSV text the page holds
    compare = -5,      // show what `rastdat diff` says of the data and a second file
    save_patch = -6,   // download `rastdat diff --patch` of a file and the data as it stands
    apply = -7,        // apply the patches the page holds as `rastdat apply` does
    apply_anyway = -8, // the same as `rastdat apply --force`
    new_data = -9,     // a request made new data (an import, patches applied): go on with it
};

// The events by the names the script gives them.
inline constexpr std::pair<const char*, Event> named_events[] = {
    {"reopen", Event::reopen},         {"exportJson", Event::export_json}, {"exportCsv", Event::export_csv},
    {"import", Event::import},         {"compare", Event::compare},       {"savePatch", Event::save_patch},
    {"apply", Event::apply},           {"applyAnyway", Event::apply_anyway}, {"newData", Event::new_data},
};

// How the screens start again.
enum class Reopen {
    wait_for_data,  // on other data, once the page has it
    same_data,      // on the data in memory
};

// Thrown out of read_key, through the screens, when the editor is to start
// again on the selection screen: other data was opened, or an import changed
// the records.
struct Restart {
    Reopen how;
};

// The page's markup for row y (1 to 25) of the model: its 40 cells as a
// direct-colour terminal shows them (looks/looks.h: cp437 glyphs, a cell
// whose text and background colours are the same blank, black on black in
// light grey), a span for each run of one attribute whose classes name its
// DOS colours, '<', '>' and '&' escaped; the cursor cell carries the class
// cur.
std::string row_html(const con::ScreenModel& screen, int y);

// The style rules of the 16 DOS colours: .fN text colour N, .bN background N.
std::string palette_css();

// Shows the model in the page now: the rows that differ from what it shows.
void show(const con::ScreenModel& screen);

class PageBackend : public con::Backend {
public:
    // Called with each request that is not a key; may throw Restart.
    std::function<void(Event)> on_event;
    // Called once before each wait for a key, after the frame is shown.
    std::function<void()> on_idle;

    int16_t read_key(const con::ScreenModel& screen) override;
};

}  // namespace page
