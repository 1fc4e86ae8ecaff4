/*
 * Reads an edited JSON or CSV export back into the record table, and also resolves the record and
 * name arguments a user types. Each importer parses its text, fills one record_changes slot for
 * each of the 42 records, and hands the slots to apply_changes, which does the range and conflict
 * checks. Errors leave through fail as input_error, with the place in the input where one is
 * known. The globals sys, a1..a3 and tail are written only after the checks have passed, so a
 * refused input leaves the loaded data as it was.
 */
#include "rastdat/import.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>

#include <csv.h>
#include <nlohmann/json.hpp>

#include "datafile/format.h"
#include "rastdat/data.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

using json = nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw input_error(what); }

// The record at position `p` of a side, for any integer an input gives.
std::optional<int16_t> record_at_position(bool soviet, int64_t p)
{
    // The range test has to come before the cast: 65537 narrowed to int16_t becomes 1 and would
    // pick the first record.
    if (p < 1 || p > 21)
        return std::nullopt;
    return record_at(soviet, static_cast<int16_t>(p));
}

std::string range_text(const figure_range& r)
{
    // The kind is worked out from the limits alone: a minimum of 0 means an unsigned byte, a
    // maximum of 127 a signed one, and anything else counts as two bytes. A new kind of range
    // would need its own case here.
    const char* kind = r.min == 0 ? "one byte, unsigned" : r.max == 127 ? "one byte, signed" : "two bytes, signed";
    return std::to_string(r.min) + ".." + std::to_string(r.max) + ", " + kind;
}

// A name given as text: printable ASCII, at most 14 characters.
std::vector<uint8_t> text_name(const std::string& v, const std::string& where)
{
    const std::vector<uint8_t> b(v.begin(), v.end());
    if (!printable(b))
        fail(where + ": \"" + safe(v) + "\" holds bytes that are not printable ASCII; give them as name_hex");
    if (b.size() > max_name_letters)
        fail(where + ": \"" + safe(v) + "\" is longer than " + std::to_string(max_name_letters) + " characters");
    return b;
}

// A name given in hex: up to 14 bytes, none of them zero (a zero ends a name).
std::vector<uint8_t> hex_name(const std::string& v, const std::string& where)
{
    const auto b = bytes_of_hex(v);
    if (!b)
        fail(where + ": \"" + safe(v) + "\" is not hex");
    if (b->size() > max_name_letters)
        fail(where + ": " + std::to_string(b->size()) + " bytes, more than " + std::to_string(max_name_letters));
    // Names are stored padded with zeros, so a zero inside one would cut it short when it is read
    // back.
    if (std::find(b->begin(), b->end(), uint8_t{0}) != b->end())
        fail(where + ": a zero byte cannot stand in a name");
    return *b;
}

// ---- JSON ----

// The lines of a JSON text as the parser reads it: `line` is the line of the
// last character that is not white space, that is, of the token just read.
struct line_tracker {
    std::size_t line = 1;
    std::size_t column = 0;
    std::size_t token_line = 1;
    std::size_t token_column = 1;
};

// Walks the text for the JSON parser and updates the shared line_tracker on each step. Copies
// share one tracker, so the text may be walked only once; a second pass, or two copies advancing,
// would count lines twice.
class tracking_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    tracking_iterator() = default;
    tracking_iterator(const char* p, line_tracker* t) : p_(p), t_(t) {}
    reference operator*() const { return *p_; }
    tracking_iterator& operator++()
    {
        // The counts describe the character being stepped over, so they are updated before the
        // pointer moves. After "{\n  x" has been passed, line and token_line are 2 and
        // token_column is 3.
        ++t_->column;
        if (*p_ == '\n') {
            ++t_->line;
            t_->column = 0;
        } else if (*p_ != ' ' && *p_ != '\t' && *p_ != '\r') {
            t_->token_line = t_->line;
            t_->token_column = t_->column;
        }
        ++p_;
        return *this;
    }
    tracking_iterator operator++(int)
    {
        auto old = *this;
        ++*this;
        return old;
    }
    bool operator==(const tracking_iterator& o) const { return p_ == o.p_; }

private:
    const char* p_ = nullptr;
    line_tracker* t_ = nullptr;
};

// Builds the document and notes the line of every value by its path
// ("/records/3/UNIT COST"). Refuses a member given twice and nesting deeper
// than any export has.
class dom_builder {
public:
    // The tracker must be the one the iterators advance, and must outlive the builder, which keeps
    // only a reference.
    explicit dom_builder(const line_tracker& t) : t_(t) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(json::number_integer_t v) { return value(v); }
    bool number_unsigned(json::number_unsigned_t v) { return value(v); }
    bool number_float(json::number_float_t v, const std::string&) { return value(v); }
    bool string(std::string& v) { return value(v); }
    bool binary(json::binary_t& v) { return value(v); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& k)
    {
        // Checked before the value arrives, because insert assigns by key and a second value would
        // silently replace the first. Returning false stops the parser, and import_json then
        // reports error_.
        if (stack_.back().node->contains(k)) {
            error_ = "line " + std::to_string(t_.token_line) + ": member \"" + safe(k) + "\" given twice";
            return false;
        }
        // The key waits in the frame until its value comes; child_path and insert both read it
        // from there.
        stack_.back().key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        // "[json.exception.parse_error.101] parse error at line 3, column 0:
        // syntax error ...": the parser counts the white space it read past,
        // so the place is that of the last character read that is not.
        std::string w = e.what();
        // The first ": " follows the parser's own position, so the cut drops that position and
        // keeps the text from "syntax error" on.
        if (const auto at = w.find(": "); at != std::string::npos)
            w = w.substr(at + 2);
        error_ = "line " + std::to_string(t_.token_line) + ", column " + std::to_string(t_.token_column) + ": " +
                 safe(w);
        return false;
    }

    json root;
    // Keyed by path, with the root under the empty string. json_reader looks lines up here once
    // parsing is done, since the json values carry no position themselves.
    std::map<std::string, std::size_t> lines;
    std::string error_;

private:
    // One open object or array. The node pointer leads into root and stays good while the frame is
    // open: only the innermost container grows, so no array that holds an open child is ever
    // reallocated.
    struct frame {
        json* node;
        std::string path;
        std::string key;
        // Index the next array element will get; objects leave it at 0.
        std::size_t next = 0;
    };

    // Path of the value about to be inserted. Call it before insert, which advances the array
    // index: with next at 3 in "/records" the answer is "/records/3", but after the insert it
    // would be "/records/4".
    std::string child_path()
    {
        if (stack_.empty())
            return "";
        frame& f = stack_.back();
        return f.path + "/" + (f.node->is_array() ? std::to_string(f.next) : f.key);
    }

    // Attaches a value to the innermost open container, or makes it the root, and returns its
    // address in the tree so that open can push a frame for it.
    json* insert(json v)
    {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        frame& f = stack_.back();
        if (f.node->is_array()) {
            f.node->push_back(std::move(v));
            ++f.next;
            return &f.node->back();
        }
        return &((*f.node)[f.key] = std::move(v));
    }

    bool value(json v)
    {
        lines[child_path()] = t_.token_line;
        insert(std::move(v));
        return true;
    }

    bool open(json v)
    {
        // Eight levels may be open at once and a ninth is refused. An export needs three: the
        // document, the records array and a record object.
        if (stack_.size() >= 8) {
            error_ = "line " + std::to_string(t_.token_line) + ": nested deeper than an export is";
            return false;
        }
        std::string path = child_path();
        // Must come before the path is moved into the frame below.
        lines[path] = t_.token_line;
        json* node = insert(std::move(v));
        stack_.push_back({node, std::move(path), {}, 0});
        return true;
    }

    bool close()
    {
        stack_.pop_back();
        return true;
    }

    const line_tracker& t_;
    std::vector<frame> stack_;
};

const char* type_name(const json& v)
{
    if (v.is_null())
        return "null";
    if (v.is_boolean())
        return "a boolean";
    // Tested ahead of is_number, which is true for floats as well.
    if (v.is_number_float())
        return "a fraction";
    if (v.is_number())
        return "a number";
    if (v.is_string())
        return "a string";
    if (v.is_array())
        return "an array";
    return "an object";
}

// Typed access to the parsed document with line numbers in the messages. It borrows the builder,
// which must outlive it.
class json_reader {
public:
    json_reader(const dom_builder& dom) : dom_(dom) {}

    std::string at(const std::string& path) const
    {
        // A path that was never read, such as that of a missing member, gives an empty prefix, so
        // the message simply starts without a line.
        const auto it = dom_.lines.find(path);
        return it == dom_.lines.end() ? std::string() : "line " + std::to_string(it->second) + ": ";
    }

    const std::string& text(const json& v, const std::string& where) const
    {
        if (!v.is_string())
            fail(where + ": " + type_name(v) + " where a string belongs");
        // The reference points into the document and is good only as long as that is.
        return v.get_ref<const std::string&>();
    }

    // Without a length any number of bytes is taken, as the tail needs; the fixed blocks pass
    // their exact size.
    std::vector<uint8_t> hex(const json& v, const std::string& where, std::optional<std::size_t> len) const
    {
        const auto b = bytes_of_hex(text(v, where));
        if (!b)
            fail(where + ": not hex");
        if (len && b->size() != *len)
            fail(where + ": " + std::to_string(b->size()) + " bytes, not " + std::to_string(*len));
        return *b;
    }

private:
    const dom_builder& dom_;
};

int64_t integer(const json& v, const std::string& where)
{
    // The parser stores integers without a minus sign as unsigned, so they are handled first.
    // Above INT64_MAX the conversion would wrap: 9223372036854775808 would turn into a negative
    // number and give a misleading range message.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            fail(where + ": " + std::to_string(u) + " is far outside every figure's range");
        return static_cast<int64_t>(u);
    }
    // A number with a fraction or an exponent is a float to the parser, so 5.0 is refused here
    // too.
    if (!v.is_number_integer())
        fail(where + ": " + type_name(v) + " where an integer belongs");
    return v.get<int64_t>();
}

// One record of "records": which record it is, and what it says.
int16_t read_record(const json_reader& rd, const json& r, std::size_t k, record_changes& out)
{
    // Paths built here must match those of dom_builder::child_path, or the messages lose their
    // line numbers.
    const std::string path = "/records/" + std::to_string(k);
    std::string where = rd.at(path) + "records[" + std::to_string(k) + "]";
    if (!r.is_object())
        fail(where + ": " + type_name(r) + " where a record object belongs");
    if (!r.contains("side"))
        fail(where + ": no \"side\"");
    if (!r.contains("position"))
        fail(where + ": no \"position\"");
    const std::string& side = rd.text(r["side"], rd.at(path + "/side") + "records[" + std::to_string(k) + "]: side");
    if (side != "american" && side != "soviet")
        fail(rd.at(path + "/side") + "records[" + std::to_string(k) + "]: side \"" + safe(side) +
             "\" is neither \"american\" nor \"soviet\"");
    const bool soviet = side == "soviet";
    const json& pos = r["position"];
    const std::string pos_where = rd.at(path + "/position") + "records[" + std::to_string(k) + "]: position";
    std::optional<int16_t> index;
    // Null stands for the one record without a list position, which is on the american side; the
    // export writes it the same way.
    if (pos.is_null()) {
        if (soviet)
            fail(pos_where + ": null, but every soviet record has a position");
        index = hidden_record;
    } else {
        const int64_t p = integer(pos, pos_where);
        index = record_at_position(soviet, p);
        if (!index)
            fail(pos_where + ": " + side + " has no position " + std::to_string(p));
    }
    // From here on the record is known, so messages can carry its label beside its index in the
    // array.
    const std::string label = record_label(*index);
    auto member = [&](const std::string& key) {
        return rd.at(path + "/" + key) + "records[" + std::to_string(k) + "] (" + label + "): " + key;
    };
    // import_json searches this text for "records[" when it reports a duplicate, so that part has
    // to stay in it.
    out.where = where + " (" + label + ")";
    const int16_t row = layout_row(*index);
    // Members come in key order, not in the order of the input. Name, bytes and figures may each
    // be left out, and what is left out stays as loaded; figure values are not range-checked until
    // apply_changes.
    for (const auto& [key, v] : r.items()) {
        if (key == "side" || key == "position")
            continue;
        const std::string w = member(key);
        if (key == "name" || key == "name_hex") {
            if (r.contains("name") && r.contains("name_hex"))
                fail(w + ": give either name or name_hex, not both");
            out.name = key == "name" ? text_name(rd.text(v, w), w) : hex_name(rd.text(v, w), w);
        } else if (key == "bytes") {
            const std::string& t = rd.text(v, w);
            const auto n = static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]);
            if (t.size() != 2 * n)
                fail(w + ": " + std::to_string(t.size()) + " characters, not " + std::to_string(2 * n) +
                     " (two for each of the record's " + std::to_string(n) + " parameter bytes)");
            // -1 marks a byte the input leaves to the name or a figure. The wider type is what
            // keeps it apart from 0xff, which is 255.
            std::array<int16_t, 42> b;
            b.fill(-1);
            for (std::size_t j = 0; j < n; ++j) {
                const std::string_view two = std::string_view(t).substr(2 * j, 2);
                // Bytes that the name or a figure supplies must be written "..", so that no byte
                // has two sources that could disagree. The test is the same owned_byte that the
                // export uses.
                if (owned_byte(row, j)) {
                    if (two != "..")
                        fail(w + ": byte " + std::to_string(j) + " is given by " +
                             (j == 0 ? std::string("the name") : std::string("a figure")) + "; write \"..\" there");
                    continue;
                }
                const auto h = bytes_of_hex(two);
                if (!h)
                    fail(w + ": byte " + std::to_string(j) + " \"" + safe(two) + "\" is not hex");
                b[j] = (*h)[0];
            }
            out.bytes = b;
        } else if (const figure* f = figure_by_label(key)) {
            if (!has_figure(row, *f))
                fail(w + ": this record has no " + key);
            // The pointer must lead into the figures table, since apply_changes takes the figure's
            // index from it.
            out.figures.push_back({f, integer(v, w), w});
        } else {
            // The prefix w ends with the key itself, so cutting key.size() characters leaves the
            // place and the label.
            fail(w.substr(0, w.size() - key.size()) + "unknown member \"" + safe(key) + "\"");
        }
    }
    return *index;
}

// ---- CSV ----

struct csv_cell {
    std::string text;
    std::size_t line;
};

// State shared between parse_csv and the libcsv callbacks: finished rows, the row being collected,
// and the current line, which parse_csv advances.
struct csv_rows {
    std::vector<std::vector<csv_cell>> rows;
    std::vector<csv_cell> row;
    std::size_t line = 1;
};

void on_field(void* s, std::size_t len, void* data)
{
    auto* rows = static_cast<csv_rows*>(data);
    // The text is copied because libcsv reuses its buffer for the next field.
    rows->row.push_back({std::string(static_cast<const char*>(s), len), rows->line});
}

void on_row(int, void* data)
{
    auto* rows = static_cast<csv_rows*>(data);
    rows->rows.push_back(std::move(rows->row));
    // A moved-from vector has an unspecified content, so it is emptied before the next row starts.
    rows->row.clear();
}

int no_space(unsigned char) { return 0; }

// libcsv, strict (RFC 4180 quoting), fed one line at a time so that each
// field knows the line it ends on.
csv_rows parse_csv(std::string_view text)
{
    csv_parser p;
    // CSV_STRICT makes a stray quote an error, and CSV_STRICT_FINI does the same for a quoted
    // field still open at the end of the text.
    if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0)
        fail("cannot start the CSV reader");
    // Frees the parser on every way out, including the exceptions fail throws below.
    struct guard {
        csv_parser* p;
        ~guard() { csv_free(p); }
    } g{&p};
    // Spaces are part of a field (RFC 4180); libcsv would trim them.
    csv_set_space_func(&p, no_space);
    csv_rows rows;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        // A piece keeps its line feed; the last one may have none.
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view piece = text.substr(at, end - at);
        const std::size_t done = csv_parse(&p, piece.data(), piece.size(), on_field, on_row, &rows);
        // A short count means libcsv stopped at a bad character. With 4 bytes taken, the fault is
        // in column 5.
        if (done != piece.size())
            fail("line " + std::to_string(rows.line) + ", column " + std::to_string(done + 1) + ": " +
                 csv_strerror(csv_error(&p)) + " (a quote inside an unquoted field, or text after a closing quote)");
        at = end;
        if (nl != std::string_view::npos)
            ++rows.line;
    }
    // Also delivers the last field and row when the text does not end in a line feed.
    if (csv_fini(&p, on_field, on_row, &rows) != 0)
        fail("line " + std::to_string(rows.line) + ": a quoted field is not closed");
    return rows;
}

// The column names in the order export_csv writes them; the two must change together. import_csv
// finds its columns by position, not by name.
const std::vector<std::string> csv_header()
{
    std::vector<std::string> h = {"side", "position", "name"};
    for (const auto& f : figures)
        h.emplace_back(f.label);
    h.emplace_back("name_hex");
    return h;
}

// The byte order mark some programs write at the start of a UTF-8 text.
std::string_view without_bom(std::string_view text)
{
    return text.starts_with("\xef\xbb\xbf") ? text.substr(3) : text;
}

}  // namespace

// Applies the given slots to a copy of sys and installs it in one step at the end, so a failure at
// any record changes nothing. Raw bytes go in first, then figures, then the name. The result lists
// every given figure with a flag for whether it was stored, the figures that moved as a side
// effect, and the names written.
import_result apply_changes(const std::array<std::optional<record_changes>, 42>& changes)
{
    import_result result;
    auto next = sys;
    for (int16_t i = 0; i < 42; ++i) {
        const auto& c = changes[static_cast<std::size_t>(i)];
        if (!c)
            continue;
        // base keeps the values as loaded while s collects the new ones; whether a figure has
        // changed is judged against base.
        const systems& base = sys[static_cast<std::size_t>(i)];
        systems& s = next[static_cast<std::size_t>(i)];
        const int16_t row = layout_row(i);
        if (c->bytes)
            for (std::size_t j = 0; j < 42; ++j)
                if ((*c->bytes)[j] >= 0)
                    s.parms[j] = static_cast<uint8_t>((*c->bytes)[j]);
        // Which changed figure wrote each byte, so that two that disagree on
        // a shared byte are caught.
        std::array<const figure_change*, 42> writer{};
        std::array<bool, figures.size()> given{}, stored{};
        for (const auto& fc : c->figures) {
            // Index of the figure in the table, taken from its address.
            const auto fi = static_cast<std::size_t>(fc.f - figures.data());
            if (!has_figure(row, *fc.f))
                fail(fc.where + ": this record has no " + fc.f->label);
            if (given[fi])
                fail(fc.where + ": given twice");
            given[fi] = true;
            const figure_range r = range_of(row, *fc.f);
            if (!r.fits(fc.value))
                fail(fc.where + ": " + std::to_string(fc.value) + " does not fit (" + range_text(r) + ")");
            // Narrowing is harmless only after the fits test above.
            const auto v = static_cast<int32_t>(fc.value);
            // A figure still at its loaded value is not stored. Otherwise, if two figures share a
            // byte and only one was edited, the untouched one would write its old byte back or be
            // reported as a conflict.
            if (read_figure(base, row, *fc.f) == v) {
                result.figures.push_back({i, fc.f, v, false});
                continue;
            }
            // Stored into a trial copy first, so that the new bytes can be compared with those of
            // earlier figures before s takes them.
            systems t = s;
            store_figure(t, row, *fc.f, static_cast<uint32_t>(v));
            const figure_bytes b = bytes_of(row, *fc.f);
            for (const int16_t at : {b.lo, b.hi}) {
                // A negative index means that the figure has no such byte.
                if (at < 0)
                    continue;
                const auto j = static_cast<std::size_t>(at);
                // Sharing a byte is allowed as long as both figures want the same value in it. If
                // one sets it to 5 and a later one to 6, the input is refused and both are named.
                if (writer[j] != nullptr && s.parms[j] != t.parms[j])
                    fail(fc.where + ": " + std::to_string(v) + " and " + writer[j]->f->label + " " +
                         std::to_string(writer[j]->value) + " (" + writer[j]->where +
                         ") disagree on their shared parameter byte " + std::to_string(j));
                writer[j] = &fc;
            }
            s = t;
            stored[fi] = true;
            result.figures.push_back({i, fc.f, v, true});
        }
        // Figures not stored whose shown value a stored one changed.
        for (std::size_t fi = 0; fi < figures.size(); ++fi) {
            const figure& f = figures[fi];
            if (!has_figure(row, f) || stored[fi])
                continue;
            // Catches figures that were left out or given unchanged but read differently now,
            // because a stored figure shares a byte with them.
            const int32_t now = read_figure(s, row, f);
            if (now != read_figure(base, row, f))
                result.moved.push_back({i, &f, now, false});
        }
        if (c->name) {
            // Cleared first, so that a shorter name leaves nothing of the old one: XY over ABCDEF
            // would otherwise read XYCDEF.
            s.hw = {};
            std::copy(c->name->begin(), c->name->end(), s.hw.begin());
            result.names.emplace_back(i, *c->name);
        }
    }
    sys = next;
    return result;
}

// Takes a whole decimal integer with an optional minus sign. Empty text, a plus sign, spaces,
// trailing characters as in "12x" and values beyond int64_t all give nullopt.
std::optional<int64_t> parse_integer(std::string_view t)
{
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || t.empty())
        return std::nullopt;
    return v;
}

// Looks only at the first character after a byte order mark and white space, so a JSON text that
// starts with an array answers false.
bool looks_like_json(std::string_view text)
{
    text = without_bom(text);
    const auto at = text.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && text[at] == '{';
}

import_result import_json(std::string_view text)
{
    line_tracker lines;
    dom_builder dom(lines);
    // Both iterators carry the tracker, but only the first and its copies advance it; the last
    // serves for comparison alone.
    const tracking_iterator first(text.data(), &lines), last(text.data() + text.size(), &lines);
    // Text after the closing brace is an error as well, since sax_parse is strict by default.
    if (!json::sax_parse(first, last, &dom))
        fail(dom.error_);
    const json_reader rd(dom);
    const json& doc = dom.root;
    if (!doc.is_object())
        fail("line 1: " + std::string(type_name(doc)) + " where the export's object belongs");
    for (const auto& [key, v] : doc.items())
        if (key != "format" && key != "version" && key != "header" && key != "middle" && key != "trailer" &&
            key != "tail" && key != "records")
            fail(rd.at("/" + key) + "unknown member \"" + safe(key) + "\"");
    // contains has to come first: on a const document, operator[] with a missing key is undefined.
    if (!doc.contains("format") || !doc["format"].is_string() || doc["format"] != "rastdat")
        fail(rd.at("/format") + "format: not \"rastdat\"");
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"] != 1)
        fail(rd.at("/version") + "version: not 1");
    // buf refers to the global block itself, so writing through it changes the loaded data.
    struct block {
        const char* key;
        std::array<uint8_t, 250>& buf;
        std::size_t len;
    };
    const block blocks[] = {{"header", a1, a1_len}, {"middle", a2, a2_len}, {"trailer", a3, a3_len}};
    std::array<std::optional<std::vector<uint8_t>>, 3> block_bytes;
    // The blocks are decoded now but copied only after apply_changes has succeeded, so a bad
    // record cannot leave new blocks beside old records. A block missing from the input keeps its
    // loaded content.
    for (std::size_t b = 0; b < 3; ++b)
        if (doc.contains(blocks[b].key))
            block_bytes[b] = rd.hex(doc[blocks[b].key], rd.at(std::string("/") + blocks[b].key) + blocks[b].key,
                                    blocks[b].len);
    std::optional<std::vector<uint8_t>> tail_bytes;
    if (doc.contains("tail"))
        tail_bytes = rd.hex(doc["tail"], rd.at("/tail") + "tail", std::nullopt);
    if (!doc.contains("records"))
        fail("records: missing");
    const json& records = doc["records"];
    if (!records.is_array())
        fail(rd.at("/records") + "records: " + type_name(records) + " where an array belongs");
    // Slots go by record index, so the records may come in any order; each must appear exactly
    // once.
    std::array<std::optional<record_changes>, 42> changes;
    for (std::size_t k = 0; k < records.size(); ++k) {
        record_changes c;
        const int16_t i = read_record(rd, records[k], k, c);
        auto& slot = changes[static_cast<std::size_t>(i)];
        if (slot)
            fail(c.where + ": " + record_label(i) + " is also " + slot->where.substr(slot->where.find("records[")));
        slot = std::move(c);
    }
    for (int16_t i = 0; i < 42; ++i)
        if (!changes[static_cast<std::size_t>(i)])
            fail(rd.at("/records") + "records: " + record_label(i) + " missing");
    import_result r = apply_changes(changes);
    for (std::size_t b = 0; b < 3; ++b)
        if (block_bytes[b]) {
            // Zeroes the bytes past the block's length too.
            blocks[b].buf = {};
            std::copy(block_bytes[b]->begin(), block_bytes[b]->end(), blocks[b].buf.begin());
        }
    if (tail_bytes)
        tail = *tail_bytes;
    return r;
}

import_result import_csv(std::string_view text)
{
    // Spreadsheets may start a CSV file with a byte order mark.
    const csv_rows rows = parse_csv(without_bom(text));
    const auto header = csv_header();
    if (rows.rows.empty())
        fail("line 1: no header row");
    const auto& head = rows.rows.front();
    // The name_hex column may be left out.
    if (head.size() != header.size() && head.size() != header.size() - 1)
        fail("line " + std::to_string(head.front().line) + ": " + std::to_string(head.size()) +
             " columns in the header, not " + std::to_string(header.size()));
    // Comparing only the columns present lets a header without name_hex pass.
    for (std::size_t c = 0; c < head.size(); ++c)
        if (head[c].text != header[c])
            fail("line " + std::to_string(head[c].line) + ", column " + std::to_string(c + 1) + ": \"" +
                 safe(head[c].text) + "\" where the header has \"" + header[c] + "\"");
    std::array<std::optional<record_changes>, 42> changes;
    for (std::size_t k = 1; k < rows.rows.size(); ++k) {
        const auto& row = rows.rows[k];
        const std::size_t line = row.empty() ? rows.line : row.front().line;
        // Reads row[c], so it may be called only after the column count below has been checked.
        auto cell_where = [&](std::size_t c) {
            return "line " + std::to_string(row[c].line) + ", column " + std::to_string(c + 1) + " (" +
                   header[c] + ")";
        };
        if (row.size() != head.size())
            fail("line " + std::to_string(line) + ": " + std::to_string(row.size()) + " columns, not " +
                 std::to_string(head.size()));
        const std::string& side = row[0].text;
        if (side != "american" && side != "soviet")
            fail(cell_where(0) + ": \"" + safe(side) + "\" is neither \"american\" nor \"soviet\"");
        const bool soviet = side == "soviet";
        std::optional<int16_t> index;
        if (row[1].text.empty()) {
            if (soviet)
                fail(cell_where(1) + ": empty, but every soviet record has a position");
            index = hidden_record;
        } else {
            // Text that is no integer and a position out of range both leave index empty and share
            // one message.
            if (const auto p = parse_integer(row[1].text))
                index = record_at_position(soviet, *p);
            if (!index)
                fail(cell_where(1) + ": " + side + " has no position \"" + safe(row[1].text) + "\"");
        }
        const std::string label = record_label(*index);
        auto& slot = changes[static_cast<std::size_t>(*index)];
        if (slot)
            fail("line " + std::to_string(line) + ": " + label + " is also on " + slot->where.substr(0, slot->where.find(':')));
        record_changes c;
        c.where = "line " + std::to_string(line) + ": " + label;
        // The header size is tested because without the name_hex column the last cell is a figure.
        const bool has_hex = head.size() == header.size() && !row.back().text.empty();
        if (has_hex) {
            if (!row[2].text.empty())
                fail(cell_where(2) + ": " + label + ": give either name or name_hex, not both");
            c.name = hex_name(row.back().text, cell_where(row.size() - 1) + ": " + label);
        } else {
            // Unlike JSON, where a name may be left out, a CSV row sets the name each time.
            c.name = text_name(row[2].text, cell_where(2) + ": " + label);
        }
        const int16_t lrow = layout_row(*index);
        for (std::size_t fi = 0; fi < figures.size(); ++fi) {
            // Side, position and name fill columns 0 to 2, so figure 0 is in column 3, which
            // messages count as column 4.
            const std::size_t col = 3 + fi;
            const figure& f = figures[fi];
            const std::string w = cell_where(col) + ": " + label;
            if (!has_figure(lrow, f)) {
                if (!row[col].text.empty())
                    fail(w + ": this record has no " + f.label + "; leave the cell empty");
                continue;
            }
            // An empty cell is refused here: a figure the record has must be given.
            const auto v = parse_integer(row[col].text);
            if (!v)
                fail(w + ": \"" + safe(row[col].text) + "\" is not an integer");
            c.figures.push_back({&f, *v, w});
        }
        slot = std::move(c);
    }
    for (int16_t i = 0; i < 42; ++i)
        if (!changes[static_cast<std::size_t>(i)])
            fail("line " + std::to_string(rows.line) + ": no row for " + record_label(i));
    return apply_changes(changes);
}

// Finds a record by "side:position" or by its exact name, case included. With a known side before
// the colon a bad position fails at once; any other text with a colon is still tried as a name.
int16_t find_record(std::string_view spec)
{
    const auto colon = spec.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view side = spec.substr(0, colon);
        const std::string pos(spec.substr(colon + 1));
        if (side == "american" || side == "soviet") {
            std::optional<int16_t> index;
            if (const auto p = parse_integer(pos))
                index = record_at_position(side == "soviet", *p);
            if (!index)
                fail("record \"" + safe(spec) + "\": " + std::string(side) + " has no position \"" + safe(pos) + "\"");
            return *index;
        }
    }
    std::vector<int16_t> found;
    for (int16_t i = 0; i < 42; ++i) {
        const auto n = name_bytes(sys[static_cast<std::size_t>(i)]);
        // Records with an empty name are passed over, so an empty spec matches nothing.
        if (!n.empty() && std::string_view(reinterpret_cast<const char*>(n.data()), n.size()) == spec)
            found.push_back(i);
    }
    if (found.empty())
        fail("record \"" + safe(spec) + "\": no record has that name (name a record as american:N or soviet:N)");
    // The message lists the first two matches, which are sure to exist here, however many there
    // are.
    if (found.size() > 1)
        fail("record \"" + safe(spec) + "\": " + std::to_string(found.size()) + " records have that name (" +
             record_label(found[0]) + ", " + record_label(found[1]) + "); name it by side and position");
    return found.front();
}

// Checks a name typed by the user, more strictly than the imports do: letters only, at least one,
// stored in capitals.
std::vector<uint8_t> typed_name(std::string_view text)
{
    std::vector<uint8_t> out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z')
            fail("name \"" + safe(text) + "\": letters A to Z only");
        out.push_back(static_cast<uint8_t>(c));
    }
    if (out.empty())
        fail("name: empty; a name has 1 to " + std::to_string(max_name_letters) + " letters");
    if (out.size() > max_name_letters)
        fail("name \"" + safe(text) + "\": longer than " + std::to_string(max_name_letters) + " letters");
    return out;
}

}  // namespace rastdat
