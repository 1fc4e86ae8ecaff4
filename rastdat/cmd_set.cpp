// SPDX-License-Identifier: MIT
// rastdat set: figures or the name of one record, from the command line.
#include <iostream>
#include <memory>

#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

std::function<int()> setup_set(command_options& sub)
{
    // Shared with the returned function, because the parser fills the vector after setup_set has
    // returned.
    auto args = std::make_shared<std::vector<std::string>>();
    sub.add("ARGS", *args,
            "[FILE] RECORD CHANGE...: the data file (default RAST.DAT), the record (american:N, soviet:N, "
            "or a name only one record has, whatever its case), then \"FIGURE=VALUE\" (e.g. \"UNIT "
            "COST=15\") or name=NEW")
        .required();
    return [args] {
        // RECORD never holds "=" where FILE is given, and a change always
        // does: so the second argument says whether FILE is there.
        const auto& a = *args;
        // For "RAST.DAT american:3 SAFETY=80" the second argument has no "=", so the first is the
        // file; for "american:3 SAFETY=80 name=X" it has one, so the first is the record. Two
        // arguments are always RECORD and one change.
        const bool file_given = a.size() >= 3 && a[1].find('=') == std::string::npos;
        if (a.size() < 2)
            return trouble(std::cerr, "set", "give [FILE] RECORD CHANGE... (see rastdat set --help)");
        const std::string file = file_given ? a[0] : "RAST.DAT";
        // Index of RECORD in the arguments; everything after it is a change.
        const std::size_t at = file_given ? 1 : 0;
        return cmd_set(file, a[at], std::vector<std::string>(a.begin() + static_cast<std::ptrdiff_t>(at) + 1, a.end()),
                       std::cerr);
    };
}

int cmd_set(const std::string& file, const std::string& record, const std::vector<std::string>& assignments,
            std::ostream& err)
{
    data_file bytes;
    if (!load_to_change(file, bytes, err))
        return status_trouble;
    try {
        // The record may be given by name, so the lookup has to come after the load, and inside
        // the try so that a failed lookup is reported like any other bad input.
        const int16_t i = find_record(record);
        record_changes c;
        c.where.record = record_label(i);
        for (const auto& a : assignments) {
            // The split is at the first "=", so a value may hold more of them: "name=A=B" asks for
            // the name "A=B".
            const auto eq = a.find('=');
            if (eq == std::string::npos)
                fail("\"" + safe(a) + "\": not FIGURE=VALUE or name=NEW");
            const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            // A copy for each change, so that a later message about one figure names that figure
            // and not the last one read.
            place where = c.where;
            where.member = safe(key);
            if (key == "name") {
                if (c.name)
                    fail(where, "given twice");
                c.name = typed_name(value);
                continue;
            }
            const figure* f = figure_by_label(key);
            // The code below uses f without another test, so it relies on fail throwing and not
            // returning.
            if (f == nullptr)
                fail("\"" + safe(key) + "\": no such figure (the labels are PROGRAM COST, UNIT COST, "
                                        "R&D COST, SAFETY, MAX R&D, MAX SAFETY, WEIGHT, MAX PAYLOAD)");
            const auto v = parse_integer(value);
            // "-99999999999999999999" leaves only digits after its sign and is reported as out of
            // range; "12x" and a lone "-" are reported as no integer.
            if (!v) {
                // Digits alone, too many for any integer, are still an integer.
                const std::string_view digits = std::string_view(value).substr(value.starts_with('-') ? 1 : 0);
                const bool integral = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
                fail(where, "\"" + readable(value) + "\" " +
                                (integral ? "is far outside every figure's range" : "is not an integer"));
            }
            c.figures.push_back({f, *v, where});
        }
        change_set changes;
        // The change set is indexed by record number; the other records' entries stay as they were
        // default-made, with no changes.
        changes[static_cast<std::size_t>(i)] = std::move(c);
        // Changes are applied together, after the last argument has been parsed, so a mistake in
        // the third one does not leave the first two applied.
        note_moved(apply_changes(changes), err);
    } catch (const input_error& e) {
        return trouble(err, file, e.what());
    }
    return save_if_changed(bytes, err);
}

}  // namespace rastdat
