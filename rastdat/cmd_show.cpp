// SPDX-License-Identifier: MIT
// rastdat show: the 42 records as a table, with every figure of each.
#include <memory>

#include <CLI/CLI.hpp>

#include "core/records.h"
#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

std::function<int()> setup_show(CLI::App& sub)
{
    auto file = std::make_shared<std::string>("RAST.DAT");
    sub.add_option("FILE", *file, "The data file (default RAST.DAT)");
    return [file] { return cmd_show(*file, std::cout, std::cerr); };
}

int cmd_show(const std::string& file, std::ostream& out, std::ostream& err)
{
    std::vector<uint8_t> bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, input_name(file), "cannot read: " + *why);
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> head = {"SIDE", "POS", "NAME"};
    for (const auto& f : figures)
        head.emplace_back(f.label);
    table.push_back(head);
    for (int16_t i = 0; i < 42; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const auto pos = list_position(i);
        std::vector<std::string> row = {side_name(i), pos ? std::to_string(*pos) : "-", safe(name_bytes(s))};
        for (const auto& f : figures)
            row.push_back(has_figure(layout_row(i), f) ? std::to_string(read_figure(s, layout_row(i), f)) : "");
        table.push_back(std::move(row));
    }
    std::vector<std::size_t> width(head.size(), 0);
    for (const auto& row : table)
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    for (std::size_t r = 0; r < table.size(); ++r) {
        std::string line;
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            const std::string& v = table[r][c];
            const std::string pad(width[c] - v.size(), ' ');
            // Text to the left, numbers to the right.
            line += (c ? "  " : "") + (c < 3 || r == 0 ? v + pad : pad + v);
        }
        if (r > 0 && !list_position(static_cast<int16_t>(r - 1)))
            line += "  (not listed on the selection screen)";
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << "\n";
    }
    return status_same;
}

}  // namespace rastdat
