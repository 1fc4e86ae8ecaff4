// SPDX-License-Identifier: MIT
#include "web/page_backend.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "looks/looks.h"
#include "looks/palette.h"
#include "web/bridge.h"

namespace {

std::string hex_rgb(con::Rgb c)
{
    static const char digits[] = "0123456789abcdef";
    std::string s = "#";
    for (const uint8_t v : {c.r, c.g, c.b}) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Cells as a direct-colour terminal shows them: the exact DOS colours, the
// cp437 glyphs in UTF-8, a cell whose text colour is its background blank.
const con::TerminalLooks& looks()
{
    static const con::TerminalLooks l = [] {
        std::array<int, 16> number{};
        for (int n = 0; n < 16; ++n)
            number[static_cast<std::size_t>(n)] = n;
        return con::TerminalLooks(con::Colours::direct, number, true);
    }();
    return l;
}

void append_glyph(std::string& out, con::Cell c)
{
    const std::string& g = looks().glyph_of(c);
    if (g == "<")
        out += "&lt;";
    else if (g == ">")
        out += "&gt;";
    else if (g == "&")
        out += "&amp;";
    else
        out += g;
}

// The pen's colour numbers are palette entries here (see looks()).
std::string classes(uint8_t attr, bool cursor)
{
    const con::Pen& p = looks().pen_of(con::Cell{' ', attr});
    std::string c = "f" + std::to_string(p.fg) + " b" + std::to_string(p.bg);
    if (p.blink)
        c += " blink";
    if (cursor)
        c += " cur";
    return c;
}

}  // namespace

namespace page {

std::string row_html(const con::ScreenModel& screen, int y)
{
    // The terminal puts the cursor after the last column on the last cell.
    const int cur_x = screen.cursor_visible ? std::min(screen.cx, con::cols) : 0;
    const int cur_y = screen.cursor_visible ? screen.cy : 0;
    std::string out;
    out.reserve(512);
    int x = 1;
    while (x <= con::cols) {
        const uint8_t attr = screen.at(x, y).attr;
        const bool cursor = y == cur_y && x == cur_x;
        int end = x + 1;
        if (!cursor)
            while (end <= con::cols && screen.at(end, y).attr == attr && !(y == cur_y && end == cur_x))
                ++end;
        out += "<span class=\"" + classes(attr, cursor) + "\">";
        for (int k = x; k < end; ++k)
            append_glyph(out, screen.at(k, y));
        out += "</span>";
        x = end;
    }
    return out;
}

std::string palette_css()
{
    std::string css;
    for (std::size_t n = 0; n < con::dos_palette.size(); ++n) {
        const std::string rgb = hex_rgb(con::dos_palette[n]);
        css += ".f" + std::to_string(n) + "{color:" + rgb + "}";
        if (n < 8)
            css += ".b" + std::to_string(n) + "{background:" + rgb + "}";
    }
    return css;
}

void show(const con::ScreenModel& screen)
{
    // What the page shows now, row by row: only the rows that changed are
    // sent, and the page replaces only those; when most of them did (a new
    // screen), all of them go in one piece of markup, which the page reads
    // in one step rather than one a row.
    static std::array<std::string, con::rows> shown;
    std::array<std::string, con::rows> now;
    int changed = 0;
    for (int y = 1; y <= con::rows; ++y) {
        const auto i = static_cast<std::size_t>(y - 1);
        now[i] = row_html(screen, y);
        changed += now[i] != shown[i] ? 1 : 0;
    }
    if (2 * changed > con::rows) {
        std::string all;
        for (std::size_t i = 0; i < now.size(); ++i)
            all += (i ? "\n" : "") + now[i];
        bridge::show_rows(all);
        shown = std::move(now);
    } else {
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] != shown[i]) {
                bridge::show_row(static_cast<int>(i), now[i]);
                shown[i] = std::move(now[i]);
            }
    }
    bridge::frame_shown();
}

int16_t PageBackend::read_key(const con::ScreenModel& screen)
{
    show(screen);
    if (on_idle)
        on_idle();
    for (;;) {
        const int e = bridge::wait_event();
        if (e > 0)
            return static_cast<int16_t>(e);
        if (e == static_cast<int>(Event::reopen))
            throw Restart{Reopen::wait_for_data};
        if (on_event)
            on_event(static_cast<Event>(e));
    }
}

}  // namespace page
