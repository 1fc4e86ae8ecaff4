#include "rastdat/export.h"

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/data.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

using ordered = nlohmann::ordered_json;

// The parameter block, two characters a byte: ".." for the bytes that the
// name and the figures give, hex for the rest.
std::string block_text(const systems& s, int16_t row)
{
    std::string t;
    for (std::size_t j = 0; j < static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]); ++j)
        t += owned_byte(row, j) ? std::string("..") : hex_of(std::span(&s.parms[j], 1));
    return t;
}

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

std::string export_json()
{
    ordered doc;
    doc["format"] = "rastdat";
    doc["version"] = json_version;
    doc["header"] = hex_of(std::span(a1).first(a1_len));
    doc["middle"] = hex_of(std::span(a2).first(a2_len));
    doc["trailer"] = hex_of(std::span(a3).first(a3_len));
    doc["tail"] = hex_of(tail);
    ordered records = ordered::array();
    for (int16_t i = 0; i < 42; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const int16_t row = layout_row(i);
        ordered r;
        r["side"] = side_name(i);
        if (const auto p = list_position(i))
            r["position"] = *p;
        else
            r["position"] = nullptr;
        const auto name = name_bytes(s);
        if (printable(name))
            r["name"] = std::string(name.begin(), name.end());
        else
            r["name_hex"] = hex_of(name);
        for (const auto& f : figures)
            if (has_figure(row, f))
                r[f.label] = read_figure(s, row, f);
        r["bytes"] = block_text(s, row);
        records.push_back(std::move(r));
    }
    doc["records"] = std::move(records);
    return doc.dump(2) + "\n";
}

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
