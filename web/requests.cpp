// SPDX-License-Identifier: MIT
#include "web/requests.h"

#include <string>
#include <string_view>
#include <vector>

#include "datafile/format.h"
#include "rastdat/csv_export.h"  // import_csv (csv_import.h) is not built here
#include "rastdat/diff_words.h"
#include "rastdat/differences.h"
#include "rastdat/json_export.h"
#include "rastdat/json_import.h"
#include "rastdat/text.h"
#include "web/bridge.h"
#include "web/data_life.h"
#include "web/patches.h"

namespace {

// The file of an import or a compare, its name as safe() shows it.
page::bridge::Input take_input()
{
    page::bridge::Input in = page::bridge::take_input();
    in.name = rastdat::safe(std::string_view(in.name));
    return in;
}

// A JSON export applied by rastdat's importer: on success the screens
// start again over the changed records; on an error nothing changed and the
// page shows rastdat's one line.
void import_text()
{
    const page::bridge::Input in = take_input();
    const std::string_view text(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size());
    if (!rastdat::looks_like_json(text)) {
        // rastdat import reads such text as CSV, with libcsv, which the page
        // is built without.
        page::bridge::say(in.name + ": not JSON: the page imports only a JSON export; import a CSV with rastdat import",
                          page::bridge::Tone::error);
        return;
    }
    const std::size_t tail_size = tail.size();
    const uint8_t* const tail_data = tail.data();
    try {
        rastdat::import_json(text);
    } catch (const rastdat::input_error& e) {
        page::bridge::say(in.name + ": " + e.what(), page::bridge::Tone::error);
        return;
    }
    // An import that names a tail puts a vector of its own in its place.
    if (tail.size() != tail_size || tail.data() != tail_data)
        page::tail_replaced();
    page::bridge::say("Imported " + in.name + ".", page::bridge::Tone::news);
    throw page::Restart{page::Reopen::same_data};
}

// What `rastdat diff` prints for the data as it stands (A) and a second file (B).
void compare_with()
{
    const page::bridge::Input in = take_input();
    const std::vector<uint8_t> a_bytes = encode();  // also sets each parms[0] from its name, as a save would
    const data_snapshot a = data_snapshot::capture();
    decode(in.bytes);
    set_name_length_bytes();
    const data_snapshot b = data_snapshot::take();
    a.restore();
    std::vector<std::string> lines;
    if (a_bytes != in.bytes)
        lines = rastdat::diff_report(rastdat::compare(a, b), a);
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    page::bridge::show_output(text);
    page::bridge::say(lines.empty() ? "The data as it stands and " + in.name + " are the same."
                                    : "What differs from the data as it stands to " + in.name + ":",
                      page::bridge::Tone::news);
}

}  // namespace

namespace page {

void answer_request(Event e)
{
    switch (e) {
    case Event::export_json:
        bridge::download("RAST.json", "application/json", rastdat::export_json());
        break;
    case Event::export_csv:
        bridge::download("RAST.csv", "text/csv", rastdat::export_csv());
        break;
    case Event::import:
        import_text();
        break;
    case Event::compare:
        compare_with();
        break;
    case Event::save_patch:
        save_patch();
        break;
    case Event::apply:
        apply_patches(Force::no);
        break;
    case Event::apply_anyway:
        apply_patches(Force::yes);
        break;
    default:
        break;
    }
}

}  // namespace page
