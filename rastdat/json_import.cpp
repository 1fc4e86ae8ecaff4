// SPDX-License-Identifier: MIT
// The JSON export read back onto the loaded file: each record's side and
// position, name, figures and bytes, the blocks and the tail, checked
// whole through the change engine before anything is stored.
#include "rastdat/json_import.h"

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/json_document.h"
#include "rastdat/json_export.h"
#include "rastdat/json_shape.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

using json = nlohmann::json;

// No export nests deeper than records[k].member.
constexpr std::size_t max_depth = 8;

// The raw parameter bytes a record's "bytes" gives; -1 for "..".
std::array<int16_t, 42> read_bytes(const std::string& t, int16_t row, const place& w)
{
    // The layout row fixes how many parameter bytes the text must spell out; with n = 3 it must be
    // exactly 6 characters, and "..0aff" reads as -1, 10, 255 when byte 0 is owned by the name.
    const auto n = static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]);
    if (t.size() != 2 * n)
        fail(w, std::to_string(t.size()) + " characters, not " + std::to_string(2 * n) +
                    " (two for each of the record's " + std::to_string(n) + " parameter bytes)");
    std::array<int16_t, 42> b;
    // Entries that are never assigned stay -1, both the ".." bytes and those from n on; int16_t
    // holds -1 beside the byte values 0 to 255.
    b.fill(-1);
    for (std::size_t j = 0; j < n; ++j) {
        const std::string_view two = std::string_view(t).substr(2 * j, 2);
        // A byte that the name or a figure supplies may not be given here too, even with the same
        // value, so no byte has two sources.
        if (owned_byte(row, j)) {
            if (two != "..")
                fail(w, "byte " + std::to_string(j) + " is given by " + (j == 0 ? "the name" : "a figure") +
                            "; write \"..\" there");
            continue;
        }
        const auto h = bytes_of_hex(two);
        if (!h)
            fail(w, "byte " + std::to_string(j) + " \"" + safe(two) + "\" is not hex");
        b[j] = (*h)[0];
    }
    return b;
}

// One record of "records": which record it is, and what it says.
int16_t read_record(const json_document& doc, const json& r, std::size_t k, record_changes& out)
{
    // The record has to be known first: its layout row decides the length of "bytes" and which
    // figures are allowed.
    const int16_t index = record_of(doc, r, k);
    auto at = [&](const std::string& member) { return entry_at(doc, k, member); };
    out.where = at("");
    out.where.record = record_label(index);
    const int16_t row = layout_row(index);
    for (const auto& [key, v] : r.items()) {
        // record_of has already read these two.
        if (key == "side" || key == "position")
            continue;
        place w = at(key);
        w.record = out.where.record;
        if (key == "name" || key == "name_hex") {
            // Tested on whichever of the two keys comes up first, so out.name is set at most once.
            if (r.contains("name") && r.contains("name_hex"))
                fail(w, "give either name or name_hex, not both");
            const std::string& t = json_document::text(v, w);
            out.name = key == "name" ? text_name(t, w) : hex_name(t, w);
        } else if (key == "bytes") {
            out.bytes = read_bytes(json_document::text(v, w), row, w);
        } else if (const figure* f = figure_by_label(key)) {
            // A label can be a known figure and still not belong to this record's layout row.
            if (!has_figure(row, *f))
                fail(w, "this record has no " + key);
            out.figures.push_back({f, json_document::integer(v, w), w});
        } else {
            // The message quotes the key itself, so the place keeps its line and record but drops
            // the member.
            w.member.clear();
            fail(w, "unknown member \"" + readable(key) + "\"");
        }
    }
    return index;
}

}  // namespace

bool looks_like_json(std::string_view text)
{
    text = without_bom(text);
    // Empty or all-blank text gives npos, which has to be ruled out before text[at] is read.
    const auto at = text.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && text[at] == '{';
}

import_result import_json(std::string_view text)
{
    // doc and records below are references into rd, which must live until the import ends.
    const json_document rd(text, max_depth);
    const json& doc = rd.root();
    expect_top(rd, "the export's", "rastdat", json_version,
                  {"header", "middle", "trailer", "tail", "records"});
    auto top = [&](const std::string& key) { return rd.top(key); };
    struct block {
        const char* key;
        std::array<uint8_t, 250>& buf;
        std::size_t len;
    };
    // buf is a reference to the loaded block itself, so assigning through it further down changes
    // the loaded file.
    const block blocks[] = {{"header", a1, a1_len}, {"middle", a2, a2_len}, {"trailer", a3, a3_len}};
    // Decoded blocks wait here until the records are accepted; an empty optional means the export
    // left that block out, and the loaded one stays.
    std::array<std::optional<std::vector<uint8_t>>, 3> block_bytes;
    for (std::size_t b = 0; b < 3; ++b)
        if (doc.contains(blocks[b].key))
            block_bytes[b] = json_document::hex(doc[blocks[b].key], top(blocks[b].key), blocks[b].len);
    std::optional<std::vector<uint8_t>> tail_bytes;
    // Unlike the blocks, the tail is given no length to match.
    if (doc.contains("tail"))
        tail_bytes = json_document::hex(doc["tail"], top("tail"), std::nullopt);
    if (!doc.contains("records"))
        fail(top("records"), "missing");
    const json& records = doc["records"];
    if (!records.is_array())
        fail(top("records"), std::string(json_document::type_name(records)) + " where an array belongs");
    change_set changes;
    for (std::size_t k = 0; k < records.size(); ++k) {
        record_changes c;
        const int16_t i = read_record(rd, records[k], k, c);
        auto& slot = changes[static_cast<std::size_t>(i)];
        // A slot already filled means two entries name one record: if records[3] and records[7]
        // do, the error is placed at records[7] and points back to records[3].
        if (slot)
            fail(c.where, record_label(i) + " is also " + slot->where.record_only().text());
        slot = std::move(c);
    }
    // Duplicates were refused above, so 42 filled slots also mean that the array had exactly 42
    // entries.
    for (int16_t i = 0; i < 42; ++i)
        if (!changes[static_cast<std::size_t>(i)])
            fail(top("records"), record_label(i) + " missing");
    // Must come before the writes below: it can still refuse the changes by throwing, and blocks
    // or a tail already replaced would not be put back.
    import_result r = apply_changes(changes);
    for (std::size_t b = 0; b < 3; ++b)
        if (block_bytes[b]) {
            // Clears all 250 bytes first, so nothing of the old block remains past the copied
            // length.
            blocks[b].buf = {};
            std::copy(block_bytes[b]->begin(), block_bytes[b]->end(), blocks[b].buf.begin());
        }
    if (tail_bytes)
        replace_tail(std::move(*tail_bytes));
    return r;
}

}  // namespace rastdat
