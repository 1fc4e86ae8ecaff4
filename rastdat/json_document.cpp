// SPDX-License-Identifier: MIT
#include "rastdat/json_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "rastdat/changes.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

using json = nlohmann::json;

// The lines of a JSON text as the parser reads it: `token_line` is the line
// of the last character that is not white space, that is, of the token just read.
struct line_tracker {
    std::size_t line = 1;
    std::size_t column = 0;
    std::size_t token_line = 1;
    std::size_t token_column = 1;
};

// Feeds the text to the parser one character at a time and counts lines and columns on the way.
// Copies share one line_tracker through t_, so the count goes on whichever copy the parser
// advances; walking the same text twice would count it twice.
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
        ++t_->column;
        if (*p_ == '\n') {
            ++t_->line;
            t_->column = 0;
        } else if (*p_ != ' ' && *p_ != '\t' && *p_ != '\r') {
            // A number's end shows only when one character more is read. That one is on the same
            // line or is white space, which does not come here, so token_line is still the
            // number's line.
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

// Builds the document from the parser's events. stack_ holds the open objects and arrays,
// outermost first; a value goes into the top one, under the key last read or at the array's end,
// and its line is noted by path. A handler that refuses sets error and returns false, which stops
// the parse.
class dom_builder final : public nlohmann::json_sax<json> {
public:
    dom_builder(const line_tracker& t, json& root, std::map<std::string, std::size_t>& lines, std::size_t max_depth)
        : t_(t), root_(root), lines_(lines), max_depth_(max_depth)
    {
    }

    bool null() override { return value(nullptr); }
    bool boolean(bool v) override { return value(v); }
    bool number_integer(number_integer_t v) override { return value(v); }
    bool number_unsigned(number_unsigned_t v) override { return value(v); }
    bool number_float(number_float_t v, const string_t& written) override
    {
        // Read from its text: 6.0 and 1.7069e4 are integers, 4.5 stays a
        // fraction, and a number whose digits stop before the units
        // (1.71e4) or that no figure can hold is refused here, before a
        // double has rounded it.
        const number_reading n = read_number(written, false);
        if (n.kind == number_reading::integer)
            return value(n.value);
        if (n.kind == number_reading::rounded || n.kind == number_reading::far) {
            // Where: the entry of records it is in, and its member; the
            // record's side and position may not be read yet.
            place p = here();
            // The stack here is the top object, the records array and the entry. next was raised
            // when the entry was inserted, so inside the fourth entry it is 4 and the message says
            // records[3].
            if (stack_.size() >= 3 && stack_[0].key == "records" && stack_[1].node->is_array())
                p.entry = "records[" + std::to_string(stack_[1].next - 1) + "]";
            if (!stack_.empty() && stack_.back().node->is_object())
                p.member = safe(stack_.back().key);
            error = p.text() + ": " + readable(written) +
                    (n.kind == number_reading::far ? " is far outside every figure's range"
                                                   : ": rounded: not every digit of the integer is written");
            return false;
        }
        // What is left, such as 4.5, is kept as a double; the integer read refuses it later if an
        // integer belongs there.
        return value(v);
    }
    bool string(string_t& v) override { return value(v); }
    bool binary(binary_t& v) override { return value(v); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override
    {
        // Checked before the value is read: insert assigns by key, so a second value would
        // silently replace the first.
        if (stack_.back().node->contains(k)) {
            error = here().text() + ": member \"" + safe(k) + "\" given twice";
            return false;
        }
        // Kept until the member's value arrives, when child_path and insert both use it.
        stack_.back().key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // "[json.exception.parse_error.101] parse error at line 3, column 0:
        // syntax error ...": the parser counts the white space it read past,
        // so the place is that of the last character read that is not.
        std::string w = e.what();
        if (w.starts_with("[json.exception.") && w.find("] ") != std::string::npos)
            w = w.substr(w.find("] ") + 2);
        if (const auto at = w.find(": "); w.starts_with("parse error") && at != std::string::npos)
            w = w.substr(at + 2);
        place p = here();
        // Only a syntax error gets a column; the other messages made here name the line alone.
        p.column = t_.token_column;
        // The parser's words, and what it last read cut short: a number of
        // a million digits is one token.
        error = p.text() + ": " + readable(w, 200);
        return false;
    }

    std::string error;

private:
    struct frame {
        // Points into the tree under root_. It stays valid while the frame is open because only
        // the innermost container grows: an array that reallocates moves its finished elements,
        // and no frame points at those.
        json* node;
        std::string path;
        std::string key;
        // For an array, the index the next element will get; objects leave it at 0.
        std::size_t next = 0;
    };

    place here() const
    {
        place p;
        p.line = t_.token_line;
        return p;
    }

    // The path of the value about to be inserted; the root's is empty. Keys and indexes are joined
    // with "/", the form that at and top look up.
    std::string child_path() const
    {
        if (stack_.empty())
            return "";
        const frame& f = stack_.back();
        return f.path + "/" + (f.node->is_array() ? std::to_string(f.next) : f.key);
    }

    json* insert(json v)
    {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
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
        // The path is taken before insert, which raises next: with three elements present the new
        // one is noted as 3, not 4.
        lines_[child_path()] = t_.token_line;
        insert(std::move(v));
        return true;
    }

    bool open(json v)
    {
        // With max_depth 8, eight containers may be open at once and the ninth is refused.
        if (stack_.size() >= max_depth_) {
            error = here().text() + ": nested deeper than an export is";
            return false;
        }
        std::string path = child_path();
        // The line of the opening bracket, since that is the token just read; close leaves it as
        // it is.
        lines_[path] = t_.token_line;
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
    json& root_;
    std::map<std::string, std::size_t>& lines_;
    std::size_t max_depth_;
    std::vector<frame> stack_;
};

}  // namespace

json_document::json_document(std::string_view text, std::size_t max_depth)
{
    line_tracker lines;
    dom_builder dom(lines, root_, lines_, max_depth);
    // Both ends share the tracker, but only the one that is advanced changes it.
    const tracking_iterator first(text.data(), &lines), last(text.data() + text.size(), &lines);
    // sax_parse gives false for a refusal as well as for a syntax error, and either way the
    // handler has filled dom.error.
    if (!json::sax_parse(first, last, &dom))
        fail(dom.error);
}

// An unknown path is no error: the place comes back with its line as a new place has it.
place json_document::at(const std::string& path) const
{
    place p;
    if (const auto it = lines_.find(path); it != lines_.end())
        p.line = it->second;
    return p;
}

place json_document::top(const std::string& key) const
{
    place p = at("/" + key);
    // Set even when the document lacks the key, so that a message about a missing member can still
    // name it.
    p.member = key;
    return p;
}

const char* json_document::type_name(const json& v)
{
    if (v.is_null())
        return "null";
    // The order matters below: is_number also holds for a fraction, so the fraction is asked about
    // first.
    if (v.is_boolean())
        return "a boolean";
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

// The result refers into `v`, so it lasts only as long as the document does.
const std::string& json_document::text(const json& v, const place& where)
{
    if (!v.is_string())
        fail(where, std::string(type_name(v)) + " where a string belongs");
    return v.get_ref<const std::string&>();
}

int64_t json_document::integer(const json& v, const place& where)
{
    // Asked first because is_number_integer holds for unsigned values too, and reading one above
    // INT64_MAX as int64_t would wrap: 9223372036854775808 is refused here.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            fail(where, std::to_string(u) + " is far outside every figure's range");
        return static_cast<int64_t>(u);
    }
    if (v.is_number_float()) {
        // 6.0 is an integer written another way; 4.5 is none.
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d)) {
            // The limit lies a little under 2^63, about 9.223e18, so the cast cannot overflow.
            if (std::fabs(d) < 9.2e18)
                return static_cast<int64_t>(d);
            fail(where, v.dump() + " is far outside every figure's range");
        }
        fail(where, v.dump() + " is a fraction, not an integer");
    }
    if (!v.is_number_integer())
        fail(where, std::string(type_name(v)) + " where an integer belongs");
    return v.get<int64_t>();
}

std::vector<uint8_t> json_document::hex(const json& v, const place& where, std::optional<std::size_t> len)
{
    const auto b = bytes_of_hex(text(v, where));
    if (!b)
        fail(where, "not hex");
    if (len && b->size() != *len)
        fail(where, std::to_string(b->size()) + " bytes, not " + std::to_string(*len));
    return *b;
}

}  // namespace rastdat
