// SPDX-License-Identifier: MIT
#include "rastdat/changes.h"

#include <algorithm>
#include <charconv>

#include "rastdat/text.h"

namespace rastdat {

namespace {

// Checks what an input says about records against the loaded table, stores it, and reads the
// numbers and names such input is made of. The changes are built up in a copy of sys that replaces
// the table as the last step, so a failed check, which throws, leaves the loaded data as it was.
// The readers below take text to a value or a reason for refusing it, and owned_bytes tells which
// parameter bytes are reached through figures instead of raw bytes.
std::string range_text(const figure_range& r)
{
    const char* kind = r.min == 0 ? "one byte, unsigned" : r.max == 127 ? "one byte, signed" : "two bytes, signed";
    return std::to_string(r.min) + ".." + std::to_string(r.max) + ", " + kind;
}

}  // namespace

import_result apply_changes(const change_set& changes)
{
    import_result result;
    auto next = sys;
    for (int16_t i = 0; i < 42; ++i) {
        const auto& c = changes[static_cast<std::size_t>(i)];
        if (!c)
            continue;
        // base stays the loaded record while s takes the changes, so whether a figure counts as
        // changed does not depend on the order the figures come in.
        const systems& base = sys[static_cast<std::size_t>(i)];
        systems& s = next[static_cast<std::size_t>(i)];
        const int16_t row = layout_row(i);
        // Raw bytes go in before the figures, so a figure stored later wins on a byte that both
        // give. They are not entered in writer and so cannot raise a disagreement.
        if (c->bytes)
            for (std::size_t j = 0; j < 42; ++j)
                if ((*c->bytes)[j] >= 0)
                    s.parms[j] = static_cast<uint8_t>((*c->bytes)[j]);
        // Which changed figure wrote each byte, so that two that disagree on
        // a shared byte are caught.
        std::array<const figure_change*, 42> writer{};
        std::array<bool, figures.size()> given{}, stored{};
        for (const auto& fc : c->figures) {
            // The index comes from pointer subtraction, so fc.f must point into figures itself,
            // not at a copy of an entry.
            const auto fi = static_cast<std::size_t>(fc.f - figures.data());
            if (!has_figure(row, *fc.f))
                fail(fc.where, std::string("this record has no ") + fc.f->label);
            if (given[fi])
                fail(fc.where, "given twice");
            given[fi] = true;
            const figure_range r = range_of(row, *fc.f);
            // The range check comes before the cast to 32 bits, so the cast cannot cut the value
            // short.
            if (!r.fits(fc.value))
                fail(fc.where, std::to_string(fc.value) + " does not fit (" + range_text(r) + ")");
            const auto v = static_cast<int32_t>(fc.value);
            // An unchanged figure is reported but not written: writing it would put the loaded
            // value back into a byte it shares with a figure that did change.
            if (read_figure(base, row, *fc.f) == v) {
                result.figures.push_back({i, fc.f, v, false});
                continue;
            }
            // Stored into a copy first, so that s still shows what the earlier figures left in
            // each byte when the two are compared.
            systems t = s;
            store_figure(t, row, *fc.f, static_cast<uint32_t>(v));
            const figure_bytes b = bytes_of(row, *fc.f);
            for (const int16_t at : {b.lo, b.hi}) {
                // A negative offset means the figure has no such byte.
                if (at < 0)
                    continue;
                const auto j = static_cast<std::size_t>(at);
                // Two figures may write the same byte as long as they agree on it; the record is
                // refused when the later one would alter what the earlier one wrote.
                if (writer[j] != nullptr && s.parms[j] != t.parms[j])
                    fail(fc.where, std::to_string(v) + " and " + writer[j]->f->label + " " +
                                       std::to_string(writer[j]->value) + " (" + writer[j]->where.text() +
                                       ") disagree on their shared parameter byte " + std::to_string(j));
                writer[j] = &fc;
            }
            s = t;
            stored[fi] = true;
            result.figures.push_back({i, fc.f, v, true});
        }
        // Figures not stored whose shown value a stored one changed.
        for (std::size_t fi = 0; fi < figures.size(); ++fi) {
            // This waits until all figures are stored, since any of them may still change a shared
            // byte. A figure given with its loaded value can be listed here as well as in
            // result.figures.
            const figure& f = figures[fi];
            if (!has_figure(row, f) || stored[fi])
                continue;
            const int32_t now = read_figure(s, row, f);
            if (now != read_figure(base, row, f))
                result.moved.push_back({i, &f, now, false});
        }
        if (c->name) {
            // Cleared first so that a shorter name leaves no letters of the old one behind. The
            // length is not checked here: the name must already be within max_name_letters.
            s.hw = {};
            std::copy(c->name->begin(), c->name->end(), s.hw.begin());
            result.names.emplace_back(i, *c->name);
        }
    }
    sys = next;
    return result;
}

std::optional<int64_t> parse_integer(std::string_view t)
{
    int64_t v = 0;
    // from_chars takes a minus but no plus sign or leading space. It stops at the first character
    // that does not fit, so "12a" fails on end, and a number too large for 64 bits fails on ec.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || t.empty())
        return std::nullopt;
    return v;
}

std::vector<uint8_t> text_name(const std::string& v, const place& where)
{
    const std::vector<uint8_t> b(v.begin(), v.end());
    if (!printable(b))
        fail(where, "\"" + readable(v) + "\" holds bytes that are not printable ASCII; give them as name_hex");
    if (b.size() > max_name_letters)
        fail(where, "\"" + readable(v) + "\" is longer than " + std::to_string(max_name_letters) + " characters");
    return b;
}

std::vector<uint8_t> hex_name(const std::string& v, const place& where)
{
    const auto b = bytes_of_hex(v);
    if (!b)
        fail(where, "\"" + readable(v) + "\" is not hex");
    if (b->size() > max_name_letters)
        fail(where, std::to_string(b->size()) + " bytes, more than " + std::to_string(max_name_letters));
    if (std::find(b->begin(), b->end(), uint8_t{0}) != b->end())
        fail(where, "a zero byte cannot stand in a name");
    return *b;
}

std::vector<uint8_t> typed_name(std::string_view text, const place& where)
{
    // A copy of the place, so that messages can quote the typed text without changing the
    // caller's.
    place at = where;
    at.member = "name \"" + readable(text) + "\"";
    std::vector<uint8_t> out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z')
            fail(at, "letters A to Z only");
        out.push_back(static_cast<uint8_t>(c));
    }
    if (out.empty()) {
        at.member = "name";
        fail(at, "empty; a name has 1 to " + std::to_string(max_name_letters) + " letters");
    }
    if (out.size() > max_name_letters)
        fail(at, "longer than " + std::to_string(max_name_letters) + " letters");
    return out;
}

// Tests the bytes as they stand: lower case fails here, though typed_name accepts it by turning it
// into upper case.
bool typed_form(const std::vector<uint8_t>& name)
{
    return !name.empty() && name.size() <= max_name_letters &&
           std::all_of(name.begin(), name.end(), [](uint8_t b) { return b >= 'A' && b <= 'Z'; });
}

// Works on the digits as text, without floating point, so nothing is lost to rounding. The value
// is the digit string with the point moved by the exponent: "1.7069E+04" gives digits 17069 and
// point 1 + 4 = 5, just at their end, so 17069.
number_reading read_number(std::string_view text, bool decimal_comma)
{
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    std::size_t k = 0;
    bool negative = false;
    if (k < t.size() && (t[k] == '+' || t[k] == '-'))
        negative = t[k++] == '-';
    // The digits, and where the decimal point stands among them.
    std::string digits;
    auto digit = [&](std::size_t i) { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
    while (digit(k))
        digits += t[k++];
    auto point = static_cast<int64_t>(digits.size());
    char mark = 0;
    // Without decimal_comma a comma is left unread, and the text is then refused as no number.
    if (k < t.size() && (t[k] == '.' || (decimal_comma && t[k] == ','))) {
        mark = t[k++];
        while (digit(k))
            digits += t[k++];
    }
    if (digits.empty())
        return {number_reading::not_a_number};
    const bool exponent = k < t.size() && (t[k] == 'e' || t[k] == 'E');
    if (exponent) {
        ++k;
        bool down = false;
        if (k < t.size() && (t[k] == '+' || t[k] == '-'))
            down = t[k++] == '-';
        if (!digit(k))
            return {number_reading::not_a_number};
        int64_t e = 0;
        while (digit(k)) {
            // Capped so that a long exponent cannot overflow; the remaining digits are still
            // consumed.
            e = std::min<int64_t>(e * 10 + (t[k++] - '0'), 100000);
        }
        point += down ? -e : e;
    }
    // Anything left over, such as a unit after the number, makes the whole text no number.
    if (k != t.size())
        return {number_reading::not_a_number};
    // Where fields are apart by other than commas the file may come from a
    // locale that groups thousands with a dot, or from one that groups them
    // with a comma: "1.000" and "1,000" are 1 or 1000.
    if (decimal_comma && mark != 0 && !exponent && digits.size() - static_cast<std::size_t>(point) == 3)
        return {number_reading::grouped, 0, mark};
    // An integer when every digit after the point is 0.
    for (auto i = std::max<int64_t>(point, 0); i < static_cast<int64_t>(digits.size()); ++i)
        if (digits[static_cast<std::size_t>(i)] != '0')
            return {number_reading::fraction};
    // With the point at or before the first digit, the check above has found all digits to be 0,
    // so the value is 0.
    std::string whole = point <= 0 ? std::string("0") : digits.substr(0, static_cast<std::size_t>(std::min<int64_t>(point, static_cast<int64_t>(digits.size()))));
    // Thirty zeros are enough to push any nonzero number past the 12-digit limit below, and keep a
    // huge exponent from building a huge string.
    if (point > static_cast<int64_t>(digits.size()))
        whole.append(static_cast<std::size_t>(std::min<int64_t>(point - static_cast<int64_t>(digits.size()), 30)), '0');
    // Drops leading zeros but keeps the last digit, so "000" becomes "0" and not an empty string.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    // At most 12 digits remain after this, so stoll cannot overflow. It comes before the rounding
    // test, so "5E+20" is reported as far.
    if (whole.size() > 12)
        return {number_reading::far};
    // "5.96E+03" is 5960 only as shown: the digits stop before the units,
    // so the number was rounded to them (from 5962, say).
    if (point > static_cast<int64_t>(digits.size()) && whole != "0")
        return {number_reading::rounded};
    const int64_t v = std::stoll(whole);
    return {number_reading::integer, negative ? -v : v};
}

// Keeps text that is no number apart from a number that cannot be used: the first returns nullopt
// for the caller to judge, the second throws with the reason.
std::optional<int64_t> spreadsheet_integer(std::string_view text, bool decimal_comma, const place& where)
{
    const number_reading n = read_number(text, decimal_comma);
    const std::string shown = "\"" + readable(text) + "\"";
    switch (n.kind) {
    case number_reading::integer:
        return n.value;
    case number_reading::not_a_number:
        return std::nullopt;
    // fail throws, so this case and those after it do not run on into the next.
    case number_reading::grouped:
        fail(where, shown + ": its " + std::string(1, n.mark) +
                        " may be a decimal point or stand between thousands; write the integer without it");
    case number_reading::fraction:
        fail(where, shown + " is a fraction, not an integer");
    case number_reading::far:
        fail(where, shown + " is far outside every figure's range");
    case number_reading::rounded:
        fail(where, shown + ": rounded: the spreadsheet wrote it as shown; format the column as a number");
    }
    return std::nullopt;
}

// Uses the same has_figure and bytes_of as apply_changes, so a byte counts as owned exactly where
// a figure of this row would be stored, with byte 0 added.
std::array<bool, 42> owned_bytes(int16_t row)
{
    std::array<bool, 42> owned{};
    owned[0] = true;
    for (const auto& f : figures) {
        if (!has_figure(row, f))
            continue;
        const auto b = bytes_of(row, f);
        for (const int16_t at : {b.lo, b.hi})
            if (at >= 0 && at < 42)
                owned[static_cast<std::size_t>(at)] = true;
    }
    return owned;
}

// The bound is tested first, so an offset of 42 or more gives false without indexing the array.
// Each call within bounds works out the whole block, so a loop over many bytes does better to call
// owned_bytes once.
bool owned_byte(int16_t row, std::size_t at) { return at < 42 && owned_bytes(row)[at]; }

}  // namespace rastdat
