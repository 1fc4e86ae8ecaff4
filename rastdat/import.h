#pragma once
// Changes to the loaded record table from a JSON or CSV export, or from
// the command line: parsed and checked whole, then stored by the figures'
// store rule. Nothing is stored unless every check passes.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace rastdat {

// Bad input: what and where ("line 12: records[3] (american 4): UNIT COST: ...").
struct input_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct figure_change {
    const figure* f;
    int64_t value;
    std::string where;  // for messages: the input line, the record, the member
};

// What an input says about one record; what it leaves out stays as loaded.
struct record_changes {
    std::string where;  // the record, for messages
    std::optional<std::vector<uint8_t>> name;
    std::vector<figure_change> figures;
    // Parameter bytes no figure covers; -1 keeps the loaded byte.
    std::optional<std::array<int16_t, 42>> bytes;
};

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
};

// Checks every change against sys (fit, presence, shared bytes) and, only
// when all pass, stores them. Throws input_error.
import_result apply_changes(const std::array<std::optional<record_changes>, 42>& changes);

// A JSON export applied to sys and the blocks. Every record must be there;
// the blocks, tail, names, figures and bytes are each optional.
import_result import_json(std::string_view text);

// A CSV export applied to sys: names and figures of every record.
import_result import_csv(std::string_view text);

// A whole integer in decimal, nothing around it; nullopt for anything else.
std::optional<int64_t> parse_integer(std::string_view text);

// JSON when the first byte that is not white space is '{'.
bool looks_like_json(std::string_view text);

// The record a command line names: "american:3", "soviet:21", or a name
// that exactly one record has. Throws input_error.
int16_t find_record(std::string_view spec);

// A name the editor's rule allows: 1 to 14 letters A to Z (lower case is
// taken as upper case, as the editor does when typing). Throws input_error.
std::vector<uint8_t> typed_name(std::string_view text);

}  // namespace rastdat
