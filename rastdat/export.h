#pragma once
// The record table and the blocks as JSON (everything, so that an import
// rebuilds the file) and as CSV (names and figures, for spreadsheets).
#include <string>

namespace rastdat {

// Format version of the JSON export; an import takes this version only.
inline constexpr int json_version = 1;

// From sys, a1..a3 and tail as loaded.
std::string export_json();
std::string export_csv();

}  // namespace rastdat
