// SPDX-License-Identifier: MIT
// rastdat set: figures or the name of one record, from the command line.
#include <memory>

#include <CLI/CLI.hpp>

#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

std::function<int()> setup_set(CLI::App& sub)
{
    struct options {
        std::string file, record;
        std::vector<std::string> assignments;
    };
    auto o = std::make_shared<options>();
    sub.add_option("FILE", o->file, "The data file")->required();
    sub.add_option("RECORD", o->record, "american:N, soviet:N, or a name only one record has")->required();
    sub.add_option("CHANGE", o->assignments, "\"FIGURE=VALUE\" (e.g. \"UNIT COST=15\") or name=NEW")->required();
    return [o] { return cmd_set(o->file, o->record, o->assignments, std::cerr); };
}

int cmd_set(const std::string& file, const std::string& record, const std::vector<std::string>& assignments,
            std::ostream& err)
{
    std::vector<uint8_t> bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, file, "cannot read: " + *why);
    try {
        const int16_t i = find_record(record);
        record_changes c;
        c.where.record = record_label(i);
        for (const auto& a : assignments) {
            const auto eq = a.find('=');
            if (eq == std::string::npos)
                fail("\"" + safe(a) + "\": not FIGURE=VALUE or name=NEW");
            const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            place where = c.where;
            where.member = safe(key);
            if (key == "name") {
                if (c.name)
                    fail(where, "given twice");
                c.name = typed_name(value);
                continue;
            }
            const figure* f = figure_by_label(key);
            if (f == nullptr)
                fail("\"" + safe(key) + "\": no such figure (the labels are PROGRAM COST, UNIT COST, "
                                        "R&D COST, SAFETY, MAX R&D, MAX SAFETY, WEIGHT, MAX PAYLOAD)");
            const auto v = parse_integer(value);
            if (!v)
                fail(where, "\"" + safe(value) + "\" is not an integer");
            c.figures.push_back({f, *v, where});
        }
        change_set changes;
        changes[static_cast<std::size_t>(i)] = std::move(c);
        note_moved(apply_changes(changes), err);
    } catch (const input_error& e) {
        return trouble(err, file, e.what());
    }
    return save_if_changed(file, bytes, err);
}

}  // namespace rastdat
