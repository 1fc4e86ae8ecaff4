// SPDX-License-Identifier: MIT
#pragma once
// A patch: only what differs between two data files A and B, member by
// member, each with its value in A ("old") and in B ("new"): names,
// figures, ranges of the parameter bytes no figure shows, of the three
// blocks and of the tail. Applied onto a loaded file, a member that holds
// the old value takes the new one, one that holds the new value is left,
// and any other value is a conflict. diff --patch writes one, apply applies
// them, merge applies BASE..THEIRS onto OURS.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/differences.h"
#include "rastdat/place.h"

namespace rastdat {

// Format version of a patch; apply takes this version only.
inline constexpr int patch_version = 1;

// The JSON Schema of a patch, as its "$schema" member names it (see
// json_schema).
inline constexpr const char* patch_schema = "file:///usr/share/rastedit/schema/rastdat-patch-1.schema.json";

// Bytes at..at+old.size() that were `old_bytes` and become `new_bytes`.
// Blocks and parameter bytes: both of one length. The tail: from `at` to
// its end, so the two may differ in length.
struct range_change {
    std::size_t at = 0;
    std::vector<uint8_t> old_bytes, new_bytes;
    place where;
};

// "header bytes 12..13", "parameter byte 20": a range as messages name it.
std::string range_member(const std::string& what, const range_change& r);

struct figure_patch {
    const figure* f;
    int32_t old_value, new_value;
    place where;
};

struct name_patch {
    std::vector<uint8_t> old_name, new_name;
    place where;
};

struct record_patch {
    int16_t record;
    std::vector<uint8_t> name_in_a;  // what the record was called in A, for readers
    place where;
    std::optional<name_patch> name;
    std::vector<figure_patch> figures;
    std::vector<range_change> bytes;
};

struct patch {
    std::vector<range_change> header, middle, trailer;
    std::optional<range_change> tail;
    std::vector<record_patch> records;
    bool empty() const;
};

// The patch that makes A into B.
patch patch_of(const differences& d);

// The patch as its JSON text.
std::string write_patch(const patch& p);

// A patch's JSON text; throws input_error naming the line, the record and
// the member at fault.
patch read_patch(std::string_view text);

// What applying met: a conflict (the member's value was neither old nor
// new), or, when the patch's value was made to win, an override.
struct patch_finding {
    std::string where;  // "american 2: UNIT COST"
    std::string text;   // "mod.json changes 11 to 15; RAST.DAT has 13"
};

enum class on_conflict { keep, take };

// Applies `p` to the loaded file (sys, a1..a3, tail): each member that
// holds its old value takes the new one; one that holds any other value is
// a conflict, kept as it is (on_conflict::keep) or given the patch's new
// value (take). A figure taken over a conflict gets only the bytes the
// patch changes, and every figure that changes so is listed, those that
// share a byte with it too. `patch_name` and `file_name` are how the
// findings call the patch and the file; `as_read`, when patches were
// applied before this one, the file as it was read (its records and
// blocks; its tail is tail_as_loaded), which the findings name beside what
// memory holds. Throws input_error for a change that cannot be stored (two
// figures that disagree on their shared byte); nothing is stored then.
std::vector<patch_finding> apply_patch(const patch& p, on_conflict mode, const std::string& patch_name,
                                       const std::string& file_name, const data_snapshot* as_read = nullptr);

}  // namespace rastdat
