// SPDX-License-Identifier: MIT
#pragma once
// The change engine that every input shares (a JSON or CSV export, a
// patch, `set` on the command line): what an input says about each record,
// checked whole against the loaded record table (fit, presence, shared
// bytes) and only then stored by the figures' store rule. Nothing is stored
// unless every check passes. Also the rules for the values an input gives:
// integers, names as text, in hex, or as the editor's name entry takes them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "rastdat/place.h"

namespace rastdat {

struct figure_change {
    const figure* f;
    int64_t value;
    place where;  // for messages: the input line, the record, the member
};

// What an input says about one record; what it leaves out stays as loaded.
struct record_changes {
    place where;  // the record, for messages
    std::optional<std::vector<uint8_t>> name;
    std::vector<figure_change> figures;
    // Parameter bytes no figure covers; -1 keeps the loaded byte.
    std::optional<std::array<int16_t, 42>> bytes;
};

// What an input says about every record, by record index.
using change_set = std::array<std::optional<record_changes>, 42>;

// A figure as an input gave it, and whether it was stored: a figure whose
// value equals what the record already gives is left alone, so that a change
// to the other figure of a shared byte stands.
struct accepted_figure {
    int16_t record;
    const figure* f;
    int32_t value;
    bool stored;
};

struct import_result {
    std::vector<accepted_figure> figures;
    // Figures not stored whose value a stored figure sharing their byte changed.
    std::vector<accepted_figure> moved;
    // Names as given, by record.
    std::vector<std::pair<int16_t, std::vector<uint8_t>>> names;
    // What the input left as it was where it may have meant otherwise, in words.
    std::vector<std::string> notes;
};

// Checks every change against sys and, only when all pass, stores them.
// Throws input_error.
import_result apply_changes(const change_set& changes);

// A whole integer in decimal, nothing around it; nullopt for anything else.
std::optional<int64_t> parse_integer(std::string_view text);

// A name given as text: printable ASCII, at most 14 characters.
std::vector<uint8_t> text_name(const std::string& v, const place& where);

// A name given in hex: up to 14 bytes, none of them zero (a zero ends a name).
std::vector<uint8_t> hex_name(const std::string& v, const place& where);

// A name the editor's rule allows: 1 to 14 letters A to Z (lower case is
// taken as upper case, as the editor does when typing). Throws input_error
// at `where` ("name \"AB1\": letters A to Z only").
std::vector<uint8_t> typed_name(std::string_view text, const place& where = {});

// Whether `name` is one the editor's name entry gives: 1 to 14 letters A to Z.
bool typed_form(const std::vector<uint8_t>& name);

// A number's text read exactly: "15", "+15", "15.00", "1.5E+01", " 15 "
// (and "15,00" with `decimal_comma`) are integers. A number in E notation
// is one only when its digits reach the units: "1.7069E+04" is 17069, but
// "1.71E+04" was rounded (from 17069, say) and is none. With
// `decimal_comma`, a mark with three digits after it ("1.000", "1,000")
// may stand between thousands and is none either.
struct number_reading {
    enum kind { integer, not_a_number, fraction, rounded, far, grouped } kind;
    int64_t value = 0;  // for an integer
    char mark = 0;      // for grouped: the mark
};
number_reading read_number(std::string_view text, bool decimal_comma);

// An integer as a spreadsheet may write one (read_number). nullopt for a
// text that is no number; any other number that is no integer throws
// input_error at `where` with its value and why ("rounded: the spreadsheet
// wrote it as shown; format the column as a number").
std::optional<int64_t> spreadsheet_integer(std::string_view text, bool decimal_comma, const place& where);

// Whether parameter byte `at` of a layout-row-`row` record belongs to a
// figure of the row or is the byte that follows the name length (byte 0):
// bytes an input gives by figure or by name, never as raw bytes.
bool owned_byte(int16_t row, std::size_t at);
// The same for every byte of the block at once.
std::array<bool, 42> owned_bytes(int16_t row);

}  // namespace rastdat
