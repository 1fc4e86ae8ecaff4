// SPDX-License-Identifier: MIT
// rastdat import: a JSON or CSV export applied to the data file.
#include <iostream>
#include <memory>

#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/csv_import.h"
#include "rastdat/data.h"
#include "rastdat/json_import.h"
#include "rastdat/text.h"

namespace rastdat {

std::function<int()> setup_import(command_options& sub)
{
    struct options {
        std::string input;
        std::string file = "RAST.DAT";
        std::string format;
    };
    auto o = std::make_shared<options>();
    sub.add("INPUT", o->input, "The export to apply; - reads standard input").required();
    sub.add("FILE", o->file, "The data file (default RAST.DAT)");
    sub.add("--format", o->format, "json or csv (default: JSON when the input starts with {)")
        .one_of({"json", "csv"});
    return [o] {
        std::optional<text_format> f;
        // f stays empty when no --format was given, which leaves the choice to cmd_import once it
        // has the text.
        if (!o->format.empty())
            f = o->format == "csv" ? text_format::csv : text_format::json;
        return cmd_import(o->input, o->file, f, std::cerr);
    };
}

int cmd_import(const std::string& input, const std::string& file, std::optional<text_format> format,
               std::ostream& err)
{
    std::string text, why;
    // The export is read before the data file, so an unreadable input ends the command before any
    // record is loaded.
    if (!read_input(input, text, why))
        return trouble(err, input_name(input), why);
    data_file bytes;
    // The load fills the records in memory that the importer then changes; bytes keeps the file as
    // read, for save_if_changed at the end.
    if (!load_to_change(file, bytes, err))
        return status_trouble;
    // A given format wins over what the text looks like; without one, whatever does not look like
    // JSON is taken as CSV.
    const text_format f = format ? *format : looks_like_json(text) ? text_format::json : text_format::csv;
    try {
        const import_result r = f == text_format::json ? import_json(text) : import_csv(text);
        for (const auto& n : r.notes)
            err << "rastdat: note: " << safe(input_name(input)) << ": " << n << "\n";
        note_moved(r, err);
    } catch (const input_error& e) {
        // Returning here skips the save, so an import that fails partway leaves the data file as
        // it was, whatever it had already changed in memory.
        return trouble(err, input_name(input), e.what());
    }
    return save_if_changed(bytes, err);
}

}  // namespace rastdat
