// SPDX-License-Identifier: MIT
#pragma once
// The CSV export written: names and figures of every record for a
// spreadsheet; csv_import.h reads it back.
#include <string>

namespace rastdat {

// name_hex as the CSV export writes it: "x" and the hex digits, so that a
// spreadsheet keeps it as text ("x" alone is the empty name). Bare hex, as
// earlier exports wrote it, is read too.
inline constexpr char hex_mark = 'x';

// From sys as loaded.
std::string export_csv();

}  // namespace rastdat
