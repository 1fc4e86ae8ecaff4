// SPDX-License-Identifier: MIT
#pragma once
// The JSON export both ways: the record table and the blocks written whole
// (so that an import rebuilds the file), and such a text read back onto the
// loaded file through the change engine.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "rastdat/changes.h"

namespace rastdat {

// Format version of the JSON export; an import takes this version only.
inline constexpr int json_version = 1;

// The JSON Schema of the export, as its "$schema" member names it: the file
// installed in share/rastedit/schema/ (rastdat/schema/ in the source).
inline constexpr const char* json_schema = "file:///usr/share/rastedit/schema/rastdat-export-1.schema.json";

// From sys, a1..a3 and tail as loaded.
std::string export_json();

// export_json a piece at a time to `put` (false: stop, the write failed),
// the tail's hex a block at a time: no copy of the tail is made whole.
bool write_json(const std::function<bool(std::span<const uint8_t>)>& put);

// A JSON export applied to sys and the blocks. Every record must be there;
// the blocks, tail, names, figures and bytes are each optional. Throws
// input_error; nothing is stored then.
import_result import_json(std::string_view text);

// JSON when the first byte that is not white space is '{'.
bool looks_like_json(std::string_view text);

}  // namespace rastdat
