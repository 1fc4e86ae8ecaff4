// SPDX-License-Identifier: MIT
// A patch as JSON, both ways (the shape is in the man page):
//   {"format": "rastdat-patch", "version": 1,
//    "header": [{"at": 12, "old": "0a0b", "new": "0b0a"}], "middle": [...], "trailer": [...],
//    "tail": {"at": 0, "old": "", "new": "0102"},
//    "records": [{"side": "american", "position": 2, "name": "FOO",
//                 "changes": {"name": {"old": "FOO", "new": "BAR"},
//                             "UNIT COST": {"old": 11, "new": 15},
//                             "bytes": [{"at": 2, "old": "09", "new": "08"}]}}]}
// Each member is optional but "format", "version" and a record's "side",
// "position" and "changes"; names that are no printable text go as
// "name_hex" (a record's own and a change's).
#include <nlohmann/json.hpp>

#include "datafile/format.h"
#include "rastdat/changes.h"
#include "rastdat/json_document.h"
#include "rastdat/json_shape.h"
#include "rastdat/patch.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Writes a patch as indented JSON and reads one back. write_patch fills an insertion-ordered
// document, so members come out in the order the code sets them. patch_reader holds the parsed
// text in doc_ and walks it from the top: the three blocks, the tail, then the records. Shape,
// offsets, order and value ranges are checked on the way, and the first problem ends the reading
// through fail, which throws input_error, so a caller gets a whole patch or none. Each record is
// identified before its changes are read, because its layout row decides which figures and
// parameter bytes it may name.
constexpr const char* patch_format = "rastdat-patch";

// No patch nests deeper than records[k].changes.bytes[j].
constexpr std::size_t max_depth = 8;

ordered range_json(const range_change& r)
{
    ordered j;
    j["at"] = r.at;
    j["old"] = hex_of(r.old_bytes);
    j["new"] = hex_of(r.new_bytes);
    return j;
}

ordered ranges_json(const std::vector<range_change>& rs)
{
    // Starting from an explicit array makes an empty list come out as [], where a default-made
    // value would be null.
    ordered a = ordered::array();
    for (const auto& r : rs)
        a.push_back(range_json(r));
    return a;
}

// The reading of one patch text, with the places of its members.
class patch_reader {
public:
    explicit patch_reader(std::string_view text) : doc_(text, max_depth) {}

    // Goes through the document in a fixed order, so with several mistakes in the text the one met
    // first in that order is reported, not the one highest up in the file.
    patch read()
    {
        const json& d = doc_.root();
        expect_top(doc_, "the patch's", patch_format, patch_version, {"header", "middle", "trailer", "tail", "records"});
        patch p;
        // blocks and into run in parallel: entry b gives the member's name and length, and the
        // vector in the patch that takes its ranges. A new block needs an entry in both, in the
        // same position, and a higher loop bound.
        const std::pair<const char*, std::size_t> blocks[] = {{"header", a1_len}, {"middle", a2_len}, {"trailer", a3_len}};
        std::vector<range_change>* into[] = {&p.header, &p.middle, &p.trailer};
        for (std::size_t b = 0; b < 3; ++b)
            if (d.contains(blocks[b].first))
                *into[b] = ranges(d[blocks[b].first], "/" + std::string(blocks[b].first), top(blocks[b].first),
                                  blocks[b].first, [&](std::size_t at) {
                                      // Offsets count from 0, so an offset equal to the block's
                                      // length is already past its end.
                                      return at < blocks[b].second ? std::string() : "past the block's " +
                                                                                        std::to_string(blocks[b].second) +
                                                                                        " bytes";
                                  });
        if (d.contains("tail"))
            p.tail = tail_range(d["tail"]);
        if (d.contains("records")) {
            const json& rs = d["records"];
            if (!rs.is_array())
                fail(top("records"), std::string(json_document::type_name(rs)) + " where an array belongs");
            // One flag for each of the 42 record indexes. An entry is read in full before its flag
            // is looked at, so a mistake inside a repeated entry is reported ahead of the
            // repetition.
            std::array<bool, 42> seen{};
            for (std::size_t k = 0; k < rs.size(); ++k) {
                record_patch r = record(rs[k], k);
                if (seen[static_cast<std::size_t>(r.record)])
                    fail(r.where, record_label(r.record) + " is in the patch twice");
                seen[static_cast<std::size_t>(r.record)] = true;
                p.records.push_back(std::move(r));
            }
        }
        return p;
    }

private:
    place top(const std::string& key) const { return doc_.top(key); }

    // Refuses a member outside `keys`, so that a misspelt name stops the reading instead of being
    // passed over. The object check comes first because the loop relies on it.key(), which works
    // for objects alone.
    static void only(const json& o, std::initializer_list<const char*> keys, const place& where)
    {
        if (!o.is_object())
            fail(where, std::string(json_document::type_name(o)) + " where an object belongs");
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string& key = it.key();
            if (std::find_if(keys.begin(), keys.end(), [&key](const char* k) { return key == k; }) == keys.end())
                fail(where, "unknown member \"" + readable(key) + "\"");
        }
    }

    // The member `key` of `o`, which must be there. The check with contains has to come before the
    // lookup: operator[] on a const json does not add a missing key, and using it for one is
    // undefined. The result refers into `o` and is no copy.
    const json& need(const json& o, const char* key, const place& where) const
    {
        if (!o.is_object())
            fail(where, std::string(json_document::type_name(o)) + " where an object belongs");
        if (!o.contains(key))
            fail(where, std::string("no \"") + key + "\"");
        return o[key];
    }

    // {"at": N, "old": HEX, "new": HEX} at `path`.
    range_change range(const json& j, const std::string& path, place where, bool same_length)
    {
        where.line = doc_.at(path).line;
        range_change r;
        only(j, {"at", "old", "new"}, where);
        const int64_t at = json_document::integer(need(j, "at", where), where);
        // Tested while still signed: the cast below would turn -1 into a huge offset. The upper
        // bound also keeps offset plus length far from overflowing in the loops that add them.
        if (at < 0 || at > 100000)
            fail(where, "at: " + std::to_string(at) + " is no offset in the file");
        r.at = static_cast<std::size_t>(at);
        r.old_bytes = json_document::hex(need(j, "old", where), where, std::nullopt);
        r.new_bytes = json_document::hex(need(j, "new", where), where, std::nullopt);
        // Blocks and parameter bytes are overwritten where they lie, so their two sides must match
        // in length and hold at least one byte. The tail passes false, since it may grow, shrink,
        // or have one side empty.
        if (same_length && (r.old_bytes.size() != r.new_bytes.size() || r.old_bytes.empty()))
            fail(where, "old and new are not bytes of one length");
        r.where = where;
        return r;
    }

    // An array of ranges, in order and apart; `bad(offset)` says what is
    // wrong with a byte at that offset, or nothing.
    template <class Bad>
    std::vector<range_change> ranges(const json& a, const std::string& path, place where, const std::string& what,
                                     Bad bad)
    {
        if (!a.is_array())
            fail(where, std::string(json_document::type_name(a)) + " where an array of ranges belongs");
        std::vector<range_change> out;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const std::string p = path + "/" + std::to_string(k);
            place w = where;
            w.member = where.member + "[" + std::to_string(k) + "]";
            range_change r = range(a[k], p, w, true);
            // Every byte is put to `bad`, not just the two ends, because a refused byte may lie in
            // the middle. A range at 3 with two old bytes asks about 3 and 4.
            for (std::size_t b = r.at; b < r.at + r.old_bytes.size(); ++b)
                if (const std::string why = bad(b); !why.empty())
                    fail(r.where, "byte " + std::to_string(b) + " is " + why);
            // The ranges taken so far are in ascending order, so comparing with the last one is
            // enough. After a range at 2 with three bytes, which covers 2 to 4, the next may start
            // at 5 but not at 4.
            if (!out.empty() && r.at < out.back().at + out.back().old_bytes.size())
                fail(r.where, "overlaps or comes before the range before it");
            // Renamed only after the checks: until here the place carries the array index, which
            // leads back to the entry in the JSON, and from here on it names the range itself for
            // later findings.
            r.where.member = range_member(what, r);
            out.push_back(std::move(r));
        }
        return out;
    }

    // Read without the equal-length rule, so a tail entry with both sides empty gets through
    // range(); the comparison below refuses it along with other changes that change nothing.
    range_change tail_range(const json& j)
    {
        range_change r = range(j, "/tail", top("tail"), false);
        if (r.old_bytes == r.new_bytes)
            fail(r.where, "old and new are the same");
        r.where.member = "tail from byte " + std::to_string(r.at);
        return r;
    }

    // The key decides how the string is read: "name" as text, otherwise as hex. Callers pass the
    // key they found, for a record's own name and for both sides of a name change alike.
    std::vector<uint8_t> name_value(const json& o, const std::string& key, const place& where) const
    {
        const std::string& t = json_document::text(o, where);
        return key == "name" ? text_name(t, where) : hex_name(t, where);
    }

    record_patch record(const json& r, std::size_t k)
    {
        const std::string path = "/records/" + std::to_string(k);
        auto at = [&](const std::string& member) { return entry_at(doc_, k, member); };
        const int16_t index = record_of(doc_, r, k);
        const place here = at("");
        only(r, {"side", "position", "name", "name_hex", "changes"}, here);
        record_patch out;
        out.record = index;
        out.where = here;
        // The label can be set only now that the index is known. Places built from here on copy
        // it, so their messages give side and position besides the array entry.
        out.where.record = record_label(out.record);
        auto member = [&](const std::string& m) {
            place p = at(m);
            p.record = out.where.record;
            return p;
        };
        if (r.contains("name") && r.contains("name_hex"))
            fail(member("name"), "give either name or name_hex, not both");
        // The check above leaves at most one of the two keys, so name_in_a is set once or not at
        // all.
        for (const char* key : {"name", "name_hex"})
            if (r.contains(key))
                out.name_in_a = name_value(r[key], key, member(key));
        const json& ch = need(r, "changes", out.where);
        const place ch_at = member("changes");
        if (!ch.is_object())
            fail(ch_at, std::string(json_document::type_name(ch)) + " where an object belongs");
        const int16_t row = layout_row(out.record);
        for (const auto& [key, v] : ch.items()) {
            place w = doc_.at(path + "/changes/" + key);
            w.entry = out.where.entry;
            w.record = out.where.record;
            w.member = key;
            if (key == "name" || key == "name_hex") {
                // Both spellings fill the same out.name, so finding it already set means the other
                // key came before.
                if (out.name)
                    fail(w, "give either name or name_hex, not both");
                only(v, {"old", "new"}, w);
                name_patch n;
                n.old_name = name_value(need(v, "old", w), key, w);
                n.new_name = name_value(need(v, "new", w), key, w);
                n.where = w;
                out.name = std::move(n);
            } else if (key == "bytes") {
                const auto n = static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]);
                // The bounds test comes first, so owned_byte is asked only about bytes the record
                // has. A byte owned by the name or a figure is refused here and has to be changed
                // through that member, which keeps one byte from being set by two entries.
                out.bytes = ranges(v, path + "/changes/bytes", w, "parameter", [&](std::size_t b) {
                    if (b >= n)
                        return "past the record's " + std::to_string(n) + " parameter bytes";
                    return owned_byte(row, b) ? std::string(b == 0 ? "given by the name" : "given by a figure")
                                              : std::string();
                });
                for (auto& range : out.bytes)
                    range.where.record = out.where.record;
            } else if (const figure* f = figure_by_label(key)) {
                // A label can be known and still not apply: which figures a record has depends on
                // its layout row.
                if (!has_figure(row, *f))
                    fail(w, "this record has no " + key);
                only(v, {"old", "new"}, w);
                const figure_range fits = range_of(row, *f);
                figure_patch fp{f, 0, 0, w};
                for (const char* side_key : {"old", "new"}) {
                    // Kept in 64 bits until the range test has passed, so a number too large for
                    // int32_t is refused rather than cut down to one that seems to fit.
                    const int64_t x = json_document::integer(need(v, side_key, w), w);
                    if (!fits.fits(x))
                        fail(w, std::string(side_key) + ": " + std::to_string(x) + " does not fit (" +
                                    std::to_string(fits.min) + ".." + std::to_string(fits.max) + ")");
                    (side_key[0] == 'o' ? fp.old_value : fp.new_value) = static_cast<int32_t>(x);
                }
                out.figures.push_back(fp);
            } else {
                // The place falls back to "changes" because the unknown key is arbitrary text; the
                // message quotes it through readable instead.
                w.member = "changes";
                fail(w, "unknown member \"" + readable(key) + "\"");
            }
        }
        return out;
    }

    json_document doc_;
};

}  // namespace

// Blocks without ranges and an absent tail are left out, while "records" is written even when
// empty.
std::string write_patch(const patch& p)
{
    ordered doc;
    doc["format"] = patch_format;
    doc["version"] = patch_version;
    if (!p.header.empty())
        doc["header"] = ranges_json(p.header);
    if (!p.middle.empty())
        doc["middle"] = ranges_json(p.middle);
    if (!p.trailer.empty())
        doc["trailer"] = ranges_json(p.trailer);
    if (p.tail)
        doc["tail"] = range_json(*p.tail);
    ordered records = ordered::array();
    for (const auto& r : p.records) {
        ordered j;
        j["side"] = side_name(r.record);
        // A record without a list position gets an explicit null, so the member is present either
        // way.
        if (const auto pos = list_position(r.record))
            j["position"] = *pos;
        else
            j["position"] = nullptr;
        const bool text = printable(r.name_in_a);
        j[text ? "name" : "name_hex"] =
            text ? std::string(r.name_in_a.begin(), r.name_in_a.end()) : hex_of(r.name_in_a);
        // An explicit object, so a record without changes writes {}; the reader refuses null
        // there.
        ordered ch = ordered::object();
        if (r.name) {
            // One key covers both sides, so they share a form: if "FOO" changes to a name that is
            // not printable, "FOO" goes out as hex too, under "name_hex".
            const bool t = printable(r.name->old_name) && printable(r.name->new_name);
            auto as = [&](const std::vector<uint8_t>& n) { return t ? std::string(n.begin(), n.end()) : hex_of(n); };
            ch[t ? "name" : "name_hex"] = {{"old", as(r.name->old_name)}, {"new", as(r.name->new_name)}};
        }
        for (const auto& f : r.figures)
            ch[f.f->label] = {{"old", f.old_value}, {"new", f.new_value}};
        if (!r.bytes.empty())
            ch["bytes"] = ranges_json(r.bytes);
        j["changes"] = std::move(ch);
        records.push_back(std::move(j));
    }
    doc["records"] = std::move(records);
    doc["$schema"] = patch_schema;
    return doc.dump(2) + "\n";
}

// The parsed document goes away with this temporary reader, so whatever read() puts in the patch
// must not refer into it.
patch read_patch(std::string_view text) { return patch_reader(without_bom(text)).read(); }

}  // namespace rastdat
