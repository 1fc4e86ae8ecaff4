// SPDX-License-Identifier: MIT
#pragma once
// A record as rastdat names it: by side and list position ("american 3",
// "soviet 21", the record the selection screen never lists is "american
// unlisted"), the one rule by which every input (JSON, CSV, a patch, the
// command line) names a record, and its name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "rastdat/place.h"

namespace rastdat {

// "american" for records 0..20, "soviet" for 21..41.
const char* side_name(int16_t index);

// A record's list position as text, "3"; "unlisted" for the record the
// selection screen never lists.
std::string position_text(int16_t index);

// "american 3", "soviet 21", "american unlisted".
std::string record_label(int16_t index);

// "AMERICAN 3 FOO": side, position and name, as a modder reads it.
std::string record_title(int16_t index, const systems& s);

// How an input names a record's position: not at all (the record the
// selection screen never lists), by an integer, or by a text that is none.
struct position_given {
    bool given = false;
    std::optional<int64_t> value;  // when given: the integer, if it is one
    std::string shown;             // when given: as a message shows it ("21", "\"x\"")
};

// The record that `side` and `position` name. Throws input_error at
// `side_at` for a side that is neither "american" nor "soviet", at `pos_at`
// for a position that side has not; `none` is how the input writes "no
// position" ("null", "empty").
int16_t record_named(std::string_view side, const place& side_at, const position_given& position,
                     const place& pos_at, const char* none);

// The record a command line names: "american:3", "soviet:21", or a name
// that exactly one record has, whatever its case. Throws input_error.
int16_t find_record(std::string_view spec);

}  // namespace rastdat
