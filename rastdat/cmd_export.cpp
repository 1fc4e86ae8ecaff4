// SPDX-License-Identifier: MIT
// rastdat export: the data file as JSON (all of it) or CSV (names and figures).
#include <memory>

#include <CLI/CLI.hpp>

#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/csv_format.h"
#include "rastdat/data.h"
#include "rastdat/json_format.h"
#include "rastdat/text.h"

namespace rastdat {

std::function<int()> setup_export(CLI::App& sub)
{
    struct options {
        std::string file = "RAST.DAT";
        std::string format = "json";
        std::optional<std::string> out;
    };
    auto o = std::make_shared<options>();
    sub.add_option("FILE", o->file, "The data file (default RAST.DAT)");
    sub.add_option("--format", o->format, "json (default) or csv")->check(CLI::IsMember({"json", "csv"}));
    sub.add_option("-o,--output", o->out, "Write to this file instead of standard output");
    return [o] {
        return cmd_export(o->file, o->format == "csv" ? text_format::csv : text_format::json, o->out, std::cout,
                          std::cerr);
    };
}

int cmd_export(const std::string& file, text_format format, const std::optional<std::string>& to, std::ostream& out,
               std::ostream& err)
{
    std::vector<uint8_t> bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, input_name(file), "cannot read: " + *why);
    if (to && *to != "-" && same_file(*to, file))
        return trouble(err, *to, "cannot write: it is the data file " + safe(file) + " itself");
    return write_text(format == text_format::json ? export_json() : export_csv(), to, out, err);
}

}  // namespace rastdat
