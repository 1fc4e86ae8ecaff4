// SPDX-License-Identifier: MIT
#include "rastdat/json_format.h"

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/json_reader.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

using json = nlohmann::json;

// No export nests deeper than records[k].member.
constexpr std::size_t max_depth = 8;

// The parameter block, two characters a byte: ".." for the bytes that the
// name and the figures give, hex for the rest.
std::string block_text(const systems& s, int16_t row)
{
    // All bytes are written as hex first, then the owned ones are covered. Byte j has characters
    // 2j and 2j+1, and ".." is as long as what it replaces, so later positions do not shift: bytes
    // 05 1f 00 with only byte 0 owned give "..1f00".
    const auto owned = owned_bytes(row);
    const auto n = static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]);
    std::string t = hex_of(std::span(s.parms).first(n));
    for (std::size_t j = 0; j < n; ++j)
        if (owned[j])
            t.replace(2 * j, 2, "..");
    return t;
}

// The raw parameter bytes a record's "bytes" gives; -1 for "..".
std::array<int16_t, 42> read_bytes(const std::string& t, int16_t row, const place& w)
{
    const auto n = static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]);
    // Checked before the loop, so that every two-character piece below lies within the text.
    if (t.size() != 2 * n)
        fail(w, std::to_string(t.size()) + " characters, not " + std::to_string(2 * n) +
                    " (two for each of the record's " + std::to_string(n) + " parameter bytes)");
    std::array<int16_t, 42> b;
    // Owned bytes and those past the row's length n stay -1, so they keep what is loaded.
    b.fill(-1);
    for (std::size_t j = 0; j < n; ++j) {
        const std::string_view two = std::string_view(t).substr(2 * j, 2);
        if (owned_byte(row, j)) {
            // Digits here could contradict the name or figure that gives the same byte, so they
            // are refused rather than ignored.
            if (two != "..")
                fail(w, "byte " + std::to_string(j) + " is given by " + (j == 0 ? "the name" : "a figure") +
                            "; write \"..\" there");
            continue;
        }
        const auto h = bytes_of_hex(two);
        if (!h)
            fail(w, "byte " + std::to_string(j) + " \"" + safe(two) + "\" is not hex");
        // A byte read from hex is 0 to 255, so even "ff", 255, cannot be taken for the -1 that
        // means keep.
        b[j] = (*h)[0];
    }
    return b;
}

// One record of "records": which record it is, and what it says.
int16_t read_record(const json_document& doc, const json& r, std::size_t k, record_changes& out)
{
    // Which record the entry is for comes first: its layout row decides which figures and how many
    // bytes the members may give.
    const int16_t index = doc.record_of(r, k);
    auto at = [&](const std::string& member) { return doc.entry_at(k, member); };
    out.where = at("");
    out.where.record = record_label(index);
    const int16_t row = layout_row(index);
    for (const auto& [key, v] : r.items()) {
        // These say which record is meant; they are not changes to it.
        if (key == "side" || key == "position")
            continue;
        place w = at(key);
        w.record = out.where.record;
        if (key == "name" || key == "name_hex") {
            // Asked at whichever of the two comes first, so the order of the members does not
            // matter.
            if (r.contains("name") && r.contains("name_hex"))
                fail(w, "give either name or name_hex, not both");
            const std::string& t = json_document::text(v, w);
            out.name = key == "name" ? text_name(t, w) : hex_name(t, w);
        } else if (key == "bytes") {
            out.bytes = read_bytes(json_document::text(v, w), row, w);
        } else if (const figure* f = figure_by_label(key)) {
            // The label is known but this row lacks the figure; storing it would write to a byte
            // that means something else here.
            if (!has_figure(row, *f))
                fail(w, "this record has no " + key);
            // Kept as 64 bits with its place, so that apply_changes can refuse a value that does
            // not fit and name its line.
            out.figures.push_back({f, json_document::integer(v, w), w});
        } else {
            // The message quotes the unknown key itself, so the place need not name it again.
            w.member.clear();
            fail(w, "unknown member \"" + readable(key) + "\"");
        }
    }
    return index;
}

}  // namespace

namespace {

// The export's text, laid out as nlohmann's dump(2) lays out the same
// document (members in this order, two spaces an indent, ": " after a key),
// as every export has been: exports kept under version control diff line by
// line from one release to the next. Written here rather than built as a
// document and dumped, which took most of an export's time.
class export_text {
public:
    // The next item starts a line without a comma, being the container's first. Each container
    // adds two spaces: a record in the records array is indented by 4 and its members by 6.
    void open(char bracket)
    {
        text_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket)
    {
        --depth_;
        text_ += '\n';
        text_.append(2 * depth_, ' ');
        text_ += bracket;
        // The container just closed was itself an item of the outer one, so whatever follows it
        // there needs a comma.
        first_ = false;
    }
    // The start of a member or an element: its line and indent, and the key.
    void key(std::string_view k)
    {
        // The value must follow at once, through value, hex_value, null, raw or open; none of
        // these writes a separator of its own.
        item();
        quoted(k);
        text_ += ": ";
    }
    void item()
    {
        text_ += first_ ? "\n" : ",\n";
        text_.append(2 * depth_, ' ');
        first_ = false;
    }
    void value(std::string_view t) { quoted(t); }
    // Hex digits and dots, which need no escapes.
    void hex_value(std::string_view t)
    {
        text_ += '"';
        text_ += t;
        text_ += '"';
    }
    void value(int32_t v) { text_ += std::to_string(v); }
    void null() { text_ += "null"; }
    // Text as it stands: the tail's quotes, sent apart from its hex.
    void raw(std::string_view t) { text_ += t; }
    // Open to change, so that write_json can send what is there and clear it; the depth and the
    // comma state live apart from the text and carry on.
    std::string& text() { return text_; }

private:
    // nlohmann's escapes; the text is ASCII (names that are not printable go
    // in hex).
    void quoted(std::string_view t)
    {
        static constexpr char hex[] = "0123456789abcdef";
        const auto plain = [](unsigned char b) { return b >= 0x20 && b != '"' && b != '\\'; };
        text_ += '"';
        std::size_t k = 0;
        // Each round copies a whole run of plain characters and then escapes the one that ended
        // it.
        while (k < t.size()) {
            std::size_t run = k;
            while (run < t.size() && plain(static_cast<unsigned char>(t[run])))
                ++run;
            text_.append(t.substr(k, run - k));
            // The text ended with the run, so there is no character at `run` to read.
            if (run == t.size())
                break;
            const auto b = static_cast<unsigned char>(t[run]);
            switch (b) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '\b': text_ += "\\b"; break;
            case '\f': text_ += "\\f"; break;
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            case '\t': text_ += "\\t"; break;
            default:
                text_ += "\\u00";
                text_ += hex[b >> 4];
                text_ += hex[b & 15];
            }
            k = run + 1;
        }
        text_ += '"';
    }

    std::string text_;
    std::size_t depth_ = 0;
    bool first_ = true;
};

void record_members(export_text& out, int16_t i)
{
    const systems& s = sys[static_cast<std::size_t>(i)];
    const int16_t row = layout_row(i);
    out.open('{');
    out.key("side");
    out.value(side_name(i));
    out.key("position");
    // The member is written either way, as null for a record without a list position.
    if (const auto p = list_position(i))
        out.value(*p);
    else
        out.null();
    const auto name = name_bytes(s);
    // One of two members, never both, which is what read_record demands. Hex keeps the exact bytes
    // of a name that is not printable.
    if (printable(name)) {
        out.key("name");
        out.value(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    } else {
        out.key("name_hex");
        out.hex_value(hex_of(name));
    }
    // Figures come in table order, and those the record's row lacks are left out, as an import
    // would refuse them.
    for (const auto& f : figures)
        if (has_figure(row, f)) {
            out.key(f.label);
            out.value(read_figure(s, row, f));
        }
    out.key("bytes");
    out.hex_value(block_text(s, row));
    out.close('}');
}

}  // namespace

bool write_json(const std::function<bool(std::span<const uint8_t>)>& put)
{
    // A view of the text, not a copy: `put` has to be done with the bytes when it returns, for the
    // text is cleared or freed afterwards.
    const auto bytes = [](std::string_view t) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size());
    };
    export_text out;
    out.open('{');
    out.key("format");
    out.value("rastdat");
    out.key("version");
    out.value(json_version);
    out.key("header");
    out.hex_value(hex_of(std::span(a1).first(a1_len)));
    out.key("middle");
    out.hex_value(hex_of(std::span(a2).first(a2_len)));
    out.key("trailer");
    out.hex_value(hex_of(std::span(a3).first(a3_len)));
    // The tail's hex goes out a block at a time between its quotes.
    out.key("tail");
    out.raw("\"");
    // Sends all up to and including the tail's opening quote. A false from `put` here or later
    // ends the export at once, with the pieces already sent left as they are.
    if (!put(bytes(out.text())))
        return false;
    out.text().clear();
    constexpr std::size_t block = 32 * 1024;
    // The last block may be short: a tail of 40000 bytes goes as 32768 and 7232, each byte as two
    // characters. An empty tail sends nothing, leaving just the two quotes.
    for (std::size_t k = 0; k < tail.size(); k += block) {
        const std::string hex = hex_of(std::span(tail).subspan(k, std::min(block, tail.size() - k)));
        if (!put(bytes(hex)))
            return false;
    }
    // Closes the string begun before the blocks. The writer still knows that a member was written,
    // so the next key puts the comma.
    out.raw("\"");
    out.key("records");
    out.open('[');
    for (int16_t i = 0; i < 42; ++i) {
        out.item();
        record_members(out, i);
    }
    out.close(']');
    // Last, so that every line before it stays as exports wrote it before.
    out.key("$schema");
    out.value(json_schema);
    out.close('}');
    out.raw("\n");
    return put(bytes(out.text()));
}

std::string export_json()
{
    std::string out;
    (void)write_json([&out](std::span<const uint8_t> b) {
        // `put` always returns true here, so write_json runs to its end and its result can be
        // dropped.
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
        return true;
    });
    return out;
}

// Looks at one character only and does not check the rest; empty or blank text gives false.
bool looks_like_json(std::string_view text)
{
    text = without_bom(text);
    const auto at = text.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && text[at] == '{';
}

// Works in two stages: everything is parsed and decoded into locals, then stored. A failure in the
// first stage, or in apply_changes, throws before the blocks and tail are touched. An absent block
// or tail stays as loaded, but every record must be there.
import_result import_json(std::string_view text)
{
    const json_document rd(text, max_depth);
    const json& doc = rd.root();
    rd.expect_top("the export's", "rastdat", json_version,
                  {"header", "middle", "trailer", "tail", "records"});
    auto top = [&](const std::string& key) { return rd.top(key); };
    // Ties a member's name to the loaded buffer it replaces and to the exact length its hex must
    // have.
    struct block {
        const char* key;
        std::array<uint8_t, 250>& buf;
        std::size_t len;
    };
    const block blocks[] = {{"header", a1, a1_len}, {"middle", a2, a2_len}, {"trailer", a3, a3_len}};
    std::array<std::optional<std::vector<uint8_t>>, 3> block_bytes;
    for (std::size_t b = 0; b < 3; ++b)
        if (doc.contains(blocks[b].key))
            block_bytes[b] = json_document::hex(doc[blocks[b].key], top(blocks[b].key), blocks[b].len);
    std::optional<std::vector<uint8_t>> tail_bytes;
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
        // A slot already filled means two entries name the same record; the message gives the
        // places of both.
        if (slot)
            fail(c.where, record_label(i) + " is also " + slot->where.record_only().text());
        slot = std::move(c);
    }
    // Entries may come in any order, so what is missing shows only once all are read.
    for (int16_t i = 0; i < 42; ++i)
        if (!changes[static_cast<std::size_t>(i)])
            fail(top("records"), record_label(i) + " missing");
    // Comes before the blocks are stored because it can still throw on a change that fails its
    // checks.
    import_result r = apply_changes(changes);
    for (std::size_t b = 0; b < 3; ++b)
        if (block_bytes[b]) {
            // Clears all 250 bytes first, so nothing of the old block remains past the new one's
            // length.
            blocks[b].buf = {};
            std::copy(block_bytes[b]->begin(), block_bytes[b]->end(), blocks[b].buf.begin());
        }
    if (tail_bytes)
        replace_tail(std::move(*tail_bytes));
    return r;
}

}  // namespace rastdat
