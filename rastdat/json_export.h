// SPDX-License-Identifier: MIT
#pragma once
// The JSON export written: the record table and the blocks whole, so that
// an import (json_import.h) rebuilds the file.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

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

}  // namespace rastdat
