// SPDX-License-Identifier: MIT
#include "rastdat/csv_format.h"

#include "core/records.h"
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

// A spreadsheet takes a cell that starts with one of these as a formula.
bool formula_like(const std::vector<uint8_t>& name)
{
    return !name.empty() && (name[0] == '=' || name[0] == '+' || name[0] == '-' || name[0] == '@');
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
        // A name that is not printable text, or that a spreadsheet would run
        // as a formula, goes in hex.
        const auto name = name_bytes(s);
        const bool as_text = printable(name) && !formula_like(name);
        out += "," + (as_text ? csv_field(std::string(name.begin(), name.end())) : std::string());
        for (const auto& f : figures)
            out += "," + (has_figure(row, f) ? std::to_string(read_figure(s, row, f)) : std::string());
        out += "," + (as_text ? std::string() : hex_of(name)) + "\r\n";
    }
    return out;
}

}  // namespace rastdat
