// SPDX-License-Identifier: MIT
// rastdat check: what loading does to a data file and whether a save would
// write it back unchanged; the findings are computed apart from their text
// and JSON forms.
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "datafile/format.h"
#include "rastdat/command_support.h"
#include "rastdat/command_load_report.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// Prints the findings in r in one of two forms and computes nothing itself; both forms walk
// r.found in order, so they list the same findings.
void print(const check_report& r, const std::string& file, bool as_json, std::ostream& out)
{
    if (as_json) {
        nlohmann::ordered_json doc;
        doc["file"] = safe(file);
        doc["unchanged"] = r.unchanged();
        doc["size"] = r.size;
        doc["saved_size"] = r.saved_size;
        // Null means the two byte sequences are equal; 0 is a real answer, a difference at the
        // very first byte.
        doc["first_difference"] = r.first_diff ? nlohmann::ordered_json(*r.first_diff) : nlohmann::ordered_json(nullptr);
        auto list = nlohmann::ordered_json::array();
        for (const auto& f : r.found) {
            nlohmann::ordered_json j;
            j["kind"] = f.kind;
            // A negative record marks a finding about the file as a whole, such as a cut header
            // block, so it gets neither a side nor a position key.
            if (f.record >= 0) {
                j["side"] = side_name(f.record);
                const auto p = list_position(f.record);
                j["position"] = p ? nlohmann::ordered_json(*p) : nlohmann::ordered_json(nullptr);
            }
            j["text"] = f.text;
            list.push_back(std::move(j));
        }
        doc["findings"] = std::move(list);
        out << doc.dump(2) << "\n";
    } else {
        // first_diff is dereferenced only when unchanged() is false, so unchanged() has to be true
        // whenever first_diff is empty.
        out << safe(file) << ": "
            << (r.unchanged() ? "loads and saves back unchanged"
                          : "a save would change it (" + std::to_string(r.size) + " -> " +
                                std::to_string(r.saved_size) + " bytes, first difference at byte " +
                                std::to_string(*r.first_diff) + ")")
            << "\n";
        for (const auto& f : r.found)
            out << "  " << f.text << "\n";
    }
}

}  // namespace

std::function<int()> setup_check(command_options& sub)
{
    struct options {
        std::string file = "RAST.DAT";
        bool as_json = false;
    };
    // The option parser fills these fields after this function has returned; the copy of the
    // pointer in the returned function keeps them alive until the command runs.
    auto o = std::make_shared<options>();
    sub.add("FILE", o->file, "The data file (default RAST.DAT)");
    sub.flag("--json", o->as_json, "Report as JSON");
    return [o] { return cmd_check(o->file, o->as_json, std::cout, std::cerr); };
}

int cmd_check(const std::string& file, bool as_json, std::ostream& out, std::ostream& err)
{
    data_file raw;
    load_notes notes;
    if (const auto why = load_data_file(file, raw, &notes))
        return trouble(err, input_name(file), *why);
    // examine reads the records the load has just put in memory, so it must follow a successful
    // load and get the notes of that same load.
    const check_report r = examine(raw, notes);
    print(r, input_name(file), as_json, out);
    return r.unchanged() ? status_same : status_differ;
}

}  // namespace rastdat
