// SPDX-License-Identifier: MIT
#include "rastdat/csv_export.h"

#include "core/records.h"
#include "rastdat/changes.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// RFC 4180: a field with a comma, a quote, a line end or a space at either
// end is quoted, its quotes doubled.
std::string csv_field(const std::string& v)
{
    const bool quote = v.find_first_of(",\"\r\n") != std::string::npos ||
                       (!v.empty() && (v.front() == ' ' || v.back() == ' '));
    if (!quote)
        return v;
    std::string q = "\"";
    for (const char c : v) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + '"';
}

// A name goes in the name column only when a spreadsheet keeps it as text
// and it follows the editor's name rule (1 to 14 letters A to Z), so that a
// name a spreadsheet changed, or that someone typed, is told from the one
// exported; every other name (empty, with digits a spreadsheet reads as a
// number, a date, a time or a percentage, TRUE and FALSE, a formula, spaces,
// bytes that are no text) goes in name_hex.
bool as_text(const std::vector<uint8_t>& name)
{
    const std::string n(name.begin(), name.end());
    return typed_form(name) && n != "TRUE" && n != "FALSE";
}

}  // namespace

std::string export_csv()
{
    std::string out = "side,position,name";
    for (const auto& f : figures)
        out += "," + csv_field(f.label);
    out += ",name_hex\r\n";
    for (int16_t i = 0; i < 42; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const int16_t row = layout_row(i);
        const auto pos = list_position(i);
        out += side_name(i);
        out += "," + (pos ? std::to_string(*pos) : std::string());
        const auto name = name_bytes(s);
        const bool text = as_text(name);
        out += "," + (text ? std::string(name.begin(), name.end()) : std::string());
        for (const auto& f : figures)
            out += "," + (has_figure(row, f) ? std::to_string(read_figure(s, row, f)) : std::string());
        out += "," + (text ? std::string() : hex_mark + hex_of(name)) + "\r\n";
    }
    return out;
}

}  // namespace rastdat
