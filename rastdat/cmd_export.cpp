// SPDX-License-Identifier: MIT
// rastdat export: the data file as JSON (all of it) or CSV (names and figures).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>

#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/csv_export.h"
#include "rastdat/data.h"
#include "rastdat/json_export.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// The format a file name's extension says, if it says one.
std::optional<text_format> format_of_name(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".csv")
        return text_format::csv;
    if (ext == ".json")
        return text_format::json;
    return std::nullopt;
}

const char* format_name(text_format f) { return f == text_format::csv ? "csv" : "json"; }

}  // namespace

std::function<int()> setup_export(command_options& sub)
{
    struct options {
        std::string file = "RAST.DAT";
        std::string format;
        std::optional<std::string> out;
    };
    auto o = std::make_shared<options>();
    sub.add("FILE", o->file, "The data file (default RAST.DAT); - reads standard input");
    sub.add("--format", o->format, "json or csv (default: as OUT's extension says, else json)")
        .one_of({"json", "csv"});
    sub.add("-o,--output", o->out, "Write to this file instead of standard output");
    return [o] {
        const auto named = o->out ? format_of_name(*o->out) : std::nullopt;
        if (o->format.empty())
            return cmd_export(o->file, named.value_or(text_format::json), o->out, std::cout, std::cerr);
        const text_format given = o->format == "csv" ? text_format::csv : text_format::json;
        if (named && given != *named)
            return trouble(std::cerr, *o->out,
                           std::string("--format ") + format_name(given) + " but the name says " +
                               format_name(*named) + "; make them agree");
        return cmd_export(o->file, given, o->out, std::cout, std::cerr);
    };
}

int cmd_export(const std::string& file, text_format format, const std::optional<std::string>& to, std::ostream& out,
               std::ostream& err)
{
    data_file bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, input_name(file), *why);
    // The JSON export is written a piece at a time: its tail may be as large
    // as the file.
    if (format == text_format::json)
        return write_text(write_json, to, out, err, {file});
    return write_text(export_csv(), to, out, err, {file});
}

}  // namespace rastdat
