// SPDX-License-Identifier: MIT
// The page's second program: rastdat's export, import, compare, Save as
// patch and Apply patch, which the editor's first screen does not need,
// compiled apart and loaded when a button first asks for one
// (web/js/requests.js). It shares no memory with the editor: the page hands
// it the bytes END would save, the files the user picked, the open file's
// name and apply's --force, and takes back what to download, say, show or
// open. A request is a row of `requests`; its answer is an Answer.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/format.h"
#include "rastdat/apply_patches.h"
#include "rastdat/csv_export.h"  // import_csv (csv_import.h) is not built here
#include "rastdat/diff_words.h"
#include "rastdat/differences.h"
#include "rastdat/json_export.h"
#include "rastdat/json_import.h"
#include "rastdat/patch.h"
#include "rastdat/status.h"
#include "rastdat/text.h"

namespace {

// A file the user picked for a request.
struct File {
    std::string name;  // as the page got it: not safe to show as it is
    std::span<const uint8_t> bytes;
};

// What a request is given: the data as END would save it, the files picked
// for it (one for an import or a compare, the patches to apply in their
// order, the file a patch is made against: none for kept edits), the open
// file's name as the page got it, and apply's --force.
struct Given {
    std::span<const uint8_t> data;
    std::vector<File> files;
    std::string open_name;
    bool force = false;
};

// What the page does with an answer: every part that is there.
struct Answer {
    bool error = false;                 // `say` is an error
    std::string say;                    // the status line
    std::optional<std::string> output;  // the text under the screen
    std::string download_name, download_type, download;  // a file to download
    std::optional<std::vector<uint8_t>> data;  // data the editor is to go on with
    bool offer_anyway = false;  // Apply anyway is offered for the patches given
};

std::string safe_name(const std::string& name) { return rastdat::safe(std::string_view(name)); }

std::string lines_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

Answer export_json_of(const Given& g)
{
    decode(g.data);
    return Answer{.download_name = "RAST.json", .download_type = "application/json", .download = rastdat::export_json()};
}

Answer export_csv_of(const Given& g)
{
    decode(g.data);
    return Answer{.download_name = "RAST.csv", .download_type = "text/csv", .download = rastdat::export_csv()};
}

// A JSON export applied by rastdat's importer: on success the editor goes
// on with the data it made; on an error nothing changed and the page shows
// rastdat's one line.
Answer import_of(const Given& g)
{
    if (g.files.empty())
        return Answer{.error = true, .say = "No file to import."};
    const File& in = g.files.front();
    const std::string name = safe_name(in.name);
    const std::string_view text(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size());
    if (!rastdat::looks_like_json(text)) {
        // rastdat import reads such text as CSV, with libcsv, which the page
        // is built without.
        return Answer{.error = true,
                      .say = name + ": not JSON: the page imports only a JSON export; import a CSV with rastdat import"};
    }
    decode(g.data);
    try {
        rastdat::import_json(text);
    } catch (const rastdat::input_error& e) {
        return Answer{.error = true, .say = name + ": " + e.what()};
    }
    return Answer{.say = "Imported " + name + ".", .data = encode()};
}

// The file `bytes` as a save would write it (every parms[0] set from its
// name), as rastdat's diff loads it.
data_snapshot snapshot_of(std::span<const uint8_t> bytes)
{
    decode(bytes);
    set_name_length_bytes();
    return data_snapshot::take();
}

// What `rastdat diff` prints for the data as it stands (A) and a second file (B).
Answer compare_of(const Given& g)
{
    if (g.files.empty())
        return Answer{.error = true, .say = "No file to compare with."};
    const File& in = g.files.front();
    const std::string name = safe_name(in.name);
    decode(g.data);
    set_name_length_bytes();
    const data_snapshot a = data_snapshot::capture();
    const data_snapshot b = snapshot_of(in.bytes);
    a.restore();
    std::vector<std::string> lines;
    if (!std::equal(g.data.begin(), g.data.end(), in.bytes.begin(), in.bytes.end()))
        lines = rastdat::diff_report(rastdat::compare(a, b), a);
    return Answer{.say = lines.empty() ? "The data as it stands and " + name + " are the same."
                                       : "What differs from the data as it stands to " + name + ":",
                  .output = lines_text(lines)};
}

// NAME.patch.json, NAME the open file's name without its extension.
std::string patch_file_name(const std::string& open_name)
{
    const std::string stem = open_name.substr(0, open_name.rfind('.'));
    return (stem.empty() ? std::string("RAST") : stem) + ".patch.json";
}

std::string names_of(const std::vector<File>& files)
{
    std::string names;
    for (const auto& f : files)
        names += (names.empty() ? "" : ", ") + safe_name(f.name);
    return names;
}

// What `rastdat diff --patch` writes for the file given (A) and the data as
// it stands (B), each as a save would write it (every parms[0] set from its
// name), as diff --patch loads them.
Answer save_patch_of(const Given& g)
{
    if (g.files.empty())
        return Answer{.error = true,
                      .say = "These kept edits have no file as opened in this page: save the patch against the file "
                             "they were made on (against a file…)."};
    const data_snapshot b = snapshot_of(g.data);
    const rastdat::patch p = rastdat::patch_of(rastdat::compare(snapshot_of(g.files.front().bytes), b));
    const std::string name = patch_file_name(g.open_name);
    const std::string against = safe_name(g.files.front().name);
    return Answer{.say = p.empty() ? "Saved " + name + ": the data as it stands changes nothing against " + against + "."
                                   : "Saved " + name + ": what the data as it stands changes against " + against + ".",
                  .output = "",
                  .download_name = name,
                  .download_type = "application/json",
                  .download = rastdat::write_patch(p)};
}

// The patches given, in their order, applied to the data as it stands as
// `rastdat apply` does; refused for conflicts, Apply anyway is offered.
Answer apply_of(const Given& g)
{
    rastdat::named_patches read;
    for (const auto& f : g.files) {
        const rastdat::apply_verdict v = rastdat::read_named_patch(f.name, f.bytes, read);
        if (v.status != rastdat::status_same)
            return Answer{.error = true, .say = v.lines.front(), .output = ""};
    }
    decode(g.data);
    const rastdat::apply_verdict v = rastdat::apply_patches(read, g.force, g.open_name);
    if (v.status == rastdat::status_trouble)
        return Answer{.error = true, .say = v.lines.front(), .output = ""};
    if (v.status != rastdat::status_same)
        return Answer{.error = true,
                      .say = "Nothing changed: " + names_of(g.files) +
                             " do not fit the data as it stands (below). Apply anyway makes the patches' values win.",
                      .output = lines_text(v.lines),
                      .offer_anyway = true};
    return Answer{.say = "Applied " + names_of(g.files) +
                         (v.lines.empty() ? "." : "; the patches' values won where the data held others (below)."),
                  .output = lines_text(v.lines),
                  .data = encode()};
}

struct Request {
    const char* name;  // as the page asks for it
    Answer (*answer)(const Given&);
    const char* out_of_memory;  // the line said when memory runs out
};

const Request requests[] = {
    {"export-json", export_json_of, "No export: out of memory."},
    {"export-csv", export_csv_of, "No export: out of memory."},
    {"import", import_of, "Nothing imported: out of memory."},
    {"compare", compare_of, "No comparison: out of memory."},
    {"save-patch", save_patch_of, "No patch saved: out of memory."},
    {"apply", apply_of, "out of memory: nothing applied"},
};

// The answer as the page reads it: 32-bit words, strings NUL-ended (0 for
// a part that is not there), all taken with malloc.
struct AnswerCells {
    uint32_t error;
    char* say;
    char* output;
    char* download_name;
    char* download_type;
    uint8_t* download;
    uint32_t download_length;
    uint8_t* data;
    uint32_t data_length;
    uint32_t offer_anyway;
};

// A file as the page lays it out: its name (NUL-ended), its bytes, their length.
struct FileCells {
    const char* name;
    const uint8_t* bytes;
    uint32_t length;
};

char* copy_of(const std::string& s)
{
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

uint8_t* copy_of(std::span<const uint8_t> b)
{
    auto* p = static_cast<uint8_t*>(std::malloc(b.size() ? b.size() : 1));
    if (p && !b.empty())
        std::memcpy(p, b.data(), b.size());
    return p;
}

// Gives back an answer's cells and each thing they point to (none: nothing).
void free_cells(AnswerCells* c)
{
    if (!c)
        return;
    for (void* p : {static_cast<void*>(c->say), static_cast<void*>(c->output), static_cast<void*>(c->download_name),
                    static_cast<void*>(c->download_type), static_cast<void*>(c->download), static_cast<void*>(c->data)})
        std::free(p);
    std::free(c);
}

// The answer in cells; 0 when memory ran out.
AnswerCells* cells_of(const Answer& a)
{
    auto* c = static_cast<AnswerCells*>(std::calloc(1, sizeof(AnswerCells)));
    if (!c)
        return nullptr;
    c->error = a.error ? 1 : 0;
    c->offer_anyway = a.offer_anyway ? 1 : 0;
    bool whole = true;
    auto text = [&](char*& to, const std::string& s) { whole = (to = copy_of(s)) != nullptr && whole; };
    if (!a.say.empty())
        text(c->say, a.say);
    if (a.output)
        text(c->output, *a.output);
    if (!a.download_name.empty()) {
        text(c->download_name, a.download_name);
        text(c->download_type, a.download_type);
        c->download = copy_of(std::span(reinterpret_cast<const uint8_t*>(a.download.data()), a.download.size()));
        c->download_length = static_cast<uint32_t>(a.download.size());
        whole = whole && c->download;
    }
    if (a.data) {
        c->data = copy_of(*a.data);
        c->data_length = static_cast<uint32_t>(a.data->size());
        whole = whole && c->data;
    }
    if (whole)
        return c;
    free_cells(c);
    return nullptr;
}

}  // namespace

extern "C" {

// Answers the request `name` with the data (`length` bytes), the open
// file's name, --force (0 or 1) and `file_count` files; 0 when no row has
// that name or memory ran out. rastdat_free gives the answer back.
EMSCRIPTEN_KEEPALIVE AnswerCells* rastdat_request(const char* name, const uint8_t* data, uint32_t length,
                                                  const char* open_name, uint32_t force, const FileCells* files,
                                                  uint32_t file_count)
{
    for (const Request& r : requests) {
        if (std::strcmp(r.name, name) != 0)
            continue;
        Answer a;
        try {
            Given g{{data, length}, {}, open_name, force != 0};
            for (uint32_t i = 0; i < file_count; ++i)
                g.files.push_back({files[i].name, {files[i].bytes, files[i].length}});
            a = r.answer(g);
        } catch (const std::bad_alloc&) {
            a = Answer{.error = true, .say = r.out_of_memory, .output = ""};
        }
        return cells_of(a);
    }
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE void rastdat_free(AnswerCells* c) { free_cells(c); }

}  // extern "C"
