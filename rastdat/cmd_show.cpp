// SPDX-License-Identifier: MIT
// rastdat show: the 42 records as a table in 80 columns, or one record
// with every figure.
#include <filesystem>
#include <iostream>
#include <memory>

#include "core/records.h"
#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// A name's column holds 14 characters, a name's most; a longer safe form
// (bytes shown as \xNN) is cut, its last character a "~".
constexpr std::size_t name_width = max_name_letters;

// A safe form of 20 characters keeps its first 13 and gets the "~", 14 in all, so the cell never
// outgrows its column.
std::string name_cell(const systems& s)
{
    std::string n = safe(name_bytes(s));
    if (n.size() > name_width)
        n = n.substr(0, name_width - 1) + "~";
    return n;
}

// The table: two heading lines (a figure's label over two lines, its last
// word below), text to the left, numbers to the right, one space apart.
void table(std::ostream& out)
{
    // One column of the table. cells holds one entry per record, in record order, and width is
    // worked out once they are all in.
    struct column {
        std::string top, bottom;
        bool number;
        std::vector<std::string> cells;
        std::size_t width = 0;
    };
    // The three fixed columns come first, so figure k is in column 3 + k; adding a fixed column
    // means changing that offset below.
    std::vector<column> cols = {{"", "SIDE", false, {}}, {"", "POS", false, {}}, {"", "NAME", false, {}}};
    for (const auto& f : figures) {
        const std::string label = f.label;
        // "PROGRAM COST" becomes "PROGRAM" over "COST"; a label of one word, such as "SAFETY",
        // goes whole on the lower line under an empty upper one.
        const auto space = label.rfind(' ');
        cols.push_back({space == std::string::npos ? "" : label.substr(0, space),
                        space == std::string::npos ? label : label.substr(space + 1), true, {}});
    }
    for (auto& c : cols)
        c.cells.reserve(42);
    for (int16_t i = 0; i < 42; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const auto pos = list_position(i);
        cols[0].cells.push_back(side_name(i));
        cols[1].cells.push_back(pos ? std::to_string(*pos) : "-");
        cols[2].cells.push_back(name_cell(s));
        // A figure the record does not have still gets an empty cell: rows are read by index, so
        // each column needs exactly 42 entries.
        for (std::size_t k = 0; k < figures.size(); ++k)
            cols[3 + k].cells.push_back(has_figure(layout_row(i), figures[k])
                                            ? std::to_string(read_figure(s, layout_row(i), figures[k]))
                                            : "");
    }
    // The name column starts at its full width, so the table does not shift with the length of the
    // names in a file.
    cols[2].width = name_width;
    // Each width ends up at least as large as every heading and cell in its column; the padding
    // below is an unsigned subtraction that would wrap around otherwise.
    for (auto& c : cols) {
        c.width = std::max({c.width, c.top.size(), c.bottom.size()});
        for (const auto& v : c.cells)
            c.width = std::max(c.width, v.size());
    }
    // The whole table in one string, written at once: 45 lines of at most 80.
    std::string text;
    text.reserve(45 * 81);
    // Appends one row to text. cell picks the string to show from a column, so the same code lays
    // out both heading lines and the records.
    auto line = [&](auto cell) {
        const std::size_t start = text.size();
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const std::string& v = cell(cols[k]);
            const std::size_t pad = cols[k].width - v.size();
            if (k)
                text += ' ';
            if (cols[k].number)
                text.append(pad, ' ');
            text += v;
            if (!cols[k].number)
                text.append(pad, ' ');
        }
        // Blank cells at the right end would leave trailing spaces; start keeps the trimming
        // within this row.
        while (text.size() > start && text.back() == ' ')
            text.pop_back();
        text += '\n';
    };
    line([](const column& c) -> const std::string& { return c.top; });
    line([](const column& c) -> const std::string& { return c.bottom; });
    for (std::size_t r = 0; r < 42; ++r)
        line([r](const column& c) -> const std::string& { return c.cells[r]; });
    out << text;
    out << "POS -: the record the selection screen never lists\n";
}

// One record: its side, position and whole name, then each figure it has.
void one(std::ostream& out, int16_t i)
{
    const systems& s = sys[static_cast<std::size_t>(i)];
    const auto name = name_bytes(s);
    out << record_label(i) << ": " << (name.empty() ? "(no name)" : safe(name));
    if (!list_position(i))
        out << " (not listed on the selection screen)";
    out << "\n";
    for (const auto& f : figures)
        if (has_figure(layout_row(i), f)) {
            const std::string label = f.label;
            // Values line up in one column: "PROGRAM COST" has 12 characters and gets 2 spaces,
            // "SAFETY" has 6 and gets 8. A label longer than 14 would make the unsigned count
            // wrap.
            out << "  " << label << std::string(14 - label.size(), ' ') << read_figure(s, layout_row(i), f) << "\n";
        }
}

}  // namespace

std::function<int()> setup_show(command_options& sub)
{
    auto args = std::make_shared<std::vector<std::string>>();
    sub.add("ARGS", *args,
            "[FILE] [RECORD]: the data file (default RAST.DAT; - reads standard input), and one record to "
            "show (american:N, soviet:N or a name). One argument is FILE when it is -, a path (it holds a /, "
            "which no record's name can) or a file is there, else RECORD")
        .expected(0, 2);
    // With two arguments the order alone decides; the tests on the text are needed only for a
    // single one.
    return [args] {
        const auto& a = *args;
        std::string file = "RAST.DAT";
        std::optional<std::string> record;
        if (a.size() == 2) {
            file = a[0];
            record = a[1];
        } else if (a.size() == 1) {
            // With an error code, exists returns false instead of throwing when the path cannot be
            // examined, and the argument is then taken as a record.
            std::error_code ec;
            // A file in the current directory wins over a record of the same name; american:N or
            // soviet:N still reaches the record if no file is called that.
            if (a[0] == "-" || a[0].find('/') != std::string::npos || std::filesystem::exists(a[0], ec))
                file = a[0];
            else
                record = a[0];
        }
        return cmd_show(file, record, std::cout, std::cerr);
    };
}

int cmd_show(const std::string& file, const std::optional<std::string>& record, std::ostream& out,
             std::ostream& err)
{
    data_file bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, input_name(file), *why);
    // Without a record the whole table is the answer, and the lookup that can fail is never
    // reached.
    if (!record) {
        table(out);
        return status_same;
    }
    try {
        // find_record searches the names just loaded, and it runs before one is entered, so an
        // unknown record prints nothing on out.
        one(out, find_record(*record));
    } catch (const input_error& e) {
        return trouble(err, input_name(file), e.what());
    }
    return status_same;
}

}  // namespace rastdat
