// SPDX-License-Identifier: MIT
// rastdat check: what loading does to a data file and whether a save would
// write it back unchanged; the findings are computed apart from their text
// and JSON forms.
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "datafile/format.h"
#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

struct finding {
    std::string kind;
    int16_t record;  // -1 for none
    std::string text;
};

struct check_report {
    bool unchanged = true;
    std::size_t size = 0, saved_size = 0;
    std::optional<std::size_t> first_diff;
    std::vector<finding> found;
};

// What loading `raw` met (`notes`; sys and tail as loaded) and what a save makes of it.
check_report examine(const data_file& raw, const load_notes& notes)
{
    check_report r;
    const auto loaded = sys;
    std::vector<uint8_t> records;
    const safeio::pieces saved = saved_image(records);
    const auto first_diff = safeio::first_difference(raw.as_read(), saved);
    r.unchanged = !first_diff;
    r.size = raw.size();
    r.saved_size = safeio::size_of(saved);
    // Records from the one the file ends in on were not (wholly) in the file.
    const int16_t whole = notes.cut_in == load_notes::part::none ? int16_t{42}
                          : notes.cut_in == load_notes::part::record ? static_cast<int16_t>(notes.cut_record)
                          : notes.cut_in == load_notes::part::header ? int16_t{0}
                          : notes.cut_in == load_notes::part::middle ? int16_t{21}
                                                                     : int16_t{42};
    for (int16_t i = 0; i < whole; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const std::string title = record_title(i, s);
        const uint8_t L = notes.L[static_cast<std::size_t>(i)];
        if (i == notes.boosters) {
            r.found.push_back({"boosters", i, title + ": name-length byte 0 with 255 two bytes on: repaired as BOOSTERS, "
                                                    "9 name bytes taken"});
            continue;
        }
        if (i == 10 && notes.apollo) {
            r.found.push_back({"apollo", i, title + ": after the BOOSTERS repair, repaired as APOLLO, 4 more name bytes "
                                                  "taken"});
            continue;
        }
        if (L >= max_name_letters && L != 255) {
            r.found.push_back({"name_length", i, title + ": name-length byte " + std::to_string(L) + ", past 13: a name of " +
                                                   std::to_string(L + 1) + " bytes, of which the first 14 are kept"});
            continue;
        }
        const std::size_t in_file = L == 255 ? 0 : std::size_t{L} + 1;
        const std::size_t kept = name_bytes(s).size();
        if (kept < in_file)
            r.found.push_back({"zero_in_name", i, title + ": a zero byte at " + std::to_string(kept) + " of its " +
                                                    std::to_string(in_file) + "-byte name; saved cut to " +
                                                    std::to_string(kept) + (kept == 1 ? " letter" : " letters")});
        const uint8_t first = loaded[static_cast<std::size_t>(i)].parms[0];
        if (first != s.parms[0])
            r.found.push_back({"first_byte", i, title + ": first parameter byte " + std::to_string(first) + " becomes " +
                                                  std::to_string(s.parms[0]) + " (it follows the name length)"});
    }
    switch (notes.cut_in) {
    case load_notes::part::none:
        break;
    case load_notes::part::header:
        r.found.push_back({"cut", -1, "the file ends inside the header block: every record loads as an empty name "
                                    "and zero figures"});
        break;
    case load_notes::part::record:
        r.found.push_back({"cut", static_cast<int16_t>(notes.cut_record),
                         "the file ends inside " + record_label(static_cast<int16_t>(notes.cut_record)) +
                             ": from it on, records load as empty names and zero figures"});
        break;
    case load_notes::part::middle:
        r.found.push_back({"cut", -1, "the file ends inside the middle block: every soviet record loads as an empty "
                                    "name and zero figures"});
        break;
    case load_notes::part::trailer:
        r.found.push_back({"cut", -1, "the file ends inside the trailer block: its missing bytes load as zeros"});
        break;
    }
    if (!tail.empty())
        r.found.push_back({"tail", -1, std::to_string(tail.size()) + " bytes after the trailer block (kept as they are)"});
    r.first_diff = first_diff;
    return r;
}

void print(const check_report& r, const std::string& file, bool as_json, std::ostream& out)
{
    if (as_json) {
        nlohmann::ordered_json doc;
        doc["file"] = safe(file);
        doc["unchanged"] = r.unchanged;
        doc["size"] = r.size;
        doc["saved_size"] = r.saved_size;
        doc["first_difference"] = r.first_diff ? nlohmann::ordered_json(*r.first_diff) : nlohmann::ordered_json(nullptr);
        auto list = nlohmann::ordered_json::array();
        for (const auto& f : r.found) {
            nlohmann::ordered_json j;
            j["kind"] = f.kind;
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
        out << safe(file) << ": "
            << (r.unchanged ? "loads and saves back unchanged"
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
        return trouble(err, input_name(file), "cannot read: " + *why);
    const check_report r = examine(raw, notes);
    print(r, input_name(file), as_json, out);
    return r.unchanged ? status_same : status_differ;
}

}  // namespace rastdat
