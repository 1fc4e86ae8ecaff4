// SPDX-License-Identifier: MIT
// The CSV export read back (import_csv): parsed strictly with libcsv, then
// applied through the change engine. Apart from the writing (csv_export.cpp)
// so that a build without libcsv can still write CSV.
#include "rastdat/csv_import.h"

#include "rastdat/csv_export.h"

#include <csv.h>

#include "core/records.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

std::vector<std::string> csv_header()
{
    std::vector<std::string> h = {"side", "position", "name"};
    for (const auto& f : figures)
        h.emplace_back(f.label);
    h.emplace_back("name_hex");
    return h;
}

struct csv_cell {
    std::string text;
    std::size_t line;
};

struct csv_rows {
    std::vector<std::vector<csv_cell>> rows;
    std::vector<csv_cell> row;
    std::size_t line = 1;
};

void on_field(void* s, std::size_t len, void* data)
{
    auto* rows = static_cast<csv_rows*>(data);
    rows->row.push_back({std::string(static_cast<const char*>(s), len), rows->line});
}

void on_row(int, void* data)
{
    auto* rows = static_cast<csv_rows*>(data);
    rows->rows.push_back(std::move(rows->row));
    rows->row.clear();
}

int no_space(unsigned char) { return 0; }

place line_place(std::size_t line, std::size_t column = 0)
{
    place p;
    p.line = line;
    p.column = column;
    return p;
}

// libcsv, strict (RFC 4180 quoting), fed one line at a time so that each
// field knows the line it ends on.
csv_rows parse_csv(std::string_view text, char separator)
{
    csv_parser p;
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0)
        fail("cannot start the CSV reader");
    struct guard {
        csv_parser* p;
        ~guard() { csv_free(p); }
    } g{&p};
    csv_set_delim(&p, static_cast<unsigned char>(separator));
    // Spaces are part of a field (RFC 4180); libcsv would trim them.
    csv_set_space_func(&p, no_space);
    csv_rows rows;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view piece = text.substr(at, end - at);
        const std::size_t done = csv_parse(&p, piece.data(), piece.size(), on_field, on_row, &rows);
        if (done != piece.size())
            fail(line_place(rows.line, done + 1), std::string(csv_strerror(csv_error(&p))) +
                                                      " (a quote inside an unquoted field, or text after a closing quote)");
        at = end;
        if (nl != std::string_view::npos)
            ++rows.line;
    }
    if (csv_fini(&p, on_field, on_row, &rows) != 0)
        fail(line_place(rows.line), "a quoted field is not closed");
    return rows;
}

// The separator the header row uses: the character after its first cell,
// "side" (quoted or not): a comma, or a semicolon or a tab as spreadsheets
// in many locales write it.
char separator_of(std::string_view text)
{
    for (const std::string_view first : {"side", "\"side\""})
        if (text.starts_with(first) && text.size() > first.size()) {
            const char c = text[first.size()];
            if (c == ',' || c == ';' || c == '\t')
                return c;
        }
    if (text.empty())
        return ',';
    const std::string_view line = text.substr(0, std::min(text.find_first_of("\r\n"), std::size_t{40}));
    fail(line_place(1), "\"" + readable(line) + "\": the header row starts with side, then a comma, a semicolon or a tab");
}

// The name a row gives: name_hex when it has one, else the name cell. A name
// cell that differs from the record's name is an edit and follows the
// editor's name rule; an empty row keeps the record's name, with a note.
std::optional<std::vector<uint8_t>> row_name(const std::string& text, const std::string* hex, const place& text_at,
                                             const place& hex_at, const systems& now, std::vector<std::string>& notes)
{
    if (hex && !hex->empty()) {
        if (!text.empty())
            fail(text_at, "give either name or name_hex, not both");
        const bool marked = (*hex)[0] == hex_mark;
        return hex_name(marked ? hex->substr(1) : *hex, hex_at);
    }
    const auto current = name_bytes(now);
    if (text.empty()) {
        if (!current.empty())
            notes.push_back(text_at.text() + ": empty, and no name_hex; the name " + safe(current) + " is kept");
        return std::nullopt;
    }
    if (text == std::string(current.begin(), current.end()))
        return std::nullopt;
    return typed_name(text, text_at);
}

}  // namespace

import_result import_csv(std::string_view text)
{
    // Spreadsheets may start a CSV file with a byte order mark.
    text = without_bom(text);
    const char separator = separator_of(text);
    // Where fields are apart by other than commas, a comma may be the decimal point.
    const bool decimal_comma = separator != ',';
    const csv_rows rows = parse_csv(text, separator);
    const auto header = csv_header();
    if (rows.rows.empty())
        fail(line_place(1), "no header row");
    const auto& head = rows.rows.front();
    // The name_hex column may be left out.
    if (head.size() != header.size() && head.size() != header.size() - 1)
        fail(line_place(head.front().line), std::to_string(head.size()) + " columns in the header, not " +
                                                std::to_string(header.size()));
    for (std::size_t c = 0; c < head.size(); ++c)
        if (head[c].text != header[c])
            fail(line_place(head[c].line, c + 1),
                 "\"" + readable(head[c].text) + "\" where the header has \"" + header[c] + "\"");
    change_set changes;
    std::vector<std::string> notes;
    for (std::size_t k = 1; k < rows.rows.size(); ++k) {
        const auto& row = rows.rows[k];
        const std::size_t line = row.empty() ? rows.line : row.front().line;
        auto cell = [&](std::size_t c) {
            place p = line_place(row[c].line, c + 1);
            p.column_name = header[c];
            return p;
        };
        if (row.size() != head.size())
            fail(line_place(line), std::to_string(row.size()) + " columns, not " + std::to_string(head.size()));
        position_given pos;
        if (!row[1].text.empty())
            pos = {true, spreadsheet_integer(row[1].text, decimal_comma, cell(1)), "\"" + readable(row[1].text) + "\""};
        const int16_t index = record_named(row[0].text, cell(0), pos, cell(1), "empty");
        const std::string label = record_label(index);
        auto at = [&](std::size_t c) {
            place p = cell(c);
            p.record = label;
            return p;
        };
        auto& slot = changes[static_cast<std::size_t>(index)];
        if (slot)
            fail(line_place(line), label + " is also on " + line_place(slot->where.line).text());
        record_changes c;
        c.where = line_place(line);
        c.where.record = label;
        const bool has_hex = head.size() == header.size();
        c.name = row_name(row[2].text, has_hex ? &row.back().text : nullptr, at(2), at(row.size() - 1),
                          sys[static_cast<std::size_t>(index)], notes);
        const int16_t lrow = layout_row(index);
        for (std::size_t fi = 0; fi < figures.size(); ++fi) {
            const std::size_t col = 3 + fi;
            const figure& f = figures[fi];
            const place w = at(col);
            if (!has_figure(lrow, f)) {
                if (!row[col].text.empty())
                    fail(w, std::string("this record has no ") + f.label + "; leave the cell empty");
                continue;
            }
            const auto v = spreadsheet_integer(row[col].text, decimal_comma, w);
            if (!v)
                fail(w, "\"" + readable(row[col].text) + "\" is not an integer");
            c.figures.push_back({&f, *v, w});
        }
        slot = std::move(c);
    }
    for (int16_t i = 0; i < 42; ++i)
        if (!changes[static_cast<std::size_t>(i)])
            fail(line_place(rows.line), "no row for " + record_label(i));
    import_result r = apply_changes(changes);
    r.notes = std::move(notes);
    return r;
}

}  // namespace rastdat
