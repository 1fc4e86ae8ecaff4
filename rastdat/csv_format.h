// SPDX-License-Identifier: MIT
#pragma once
// The CSV export both ways: names and figures of every record for a
// spreadsheet, and such a table read back onto the loaded file through the
// change engine.
#include <string>
#include <string_view>

#include "rastdat/changes.h"

namespace rastdat {

// name_hex as the CSV export writes it: "x" and the hex digits, so that a
// spreadsheet keeps it as text ("x" alone is the empty name). Bare hex, as
// earlier exports wrote it, is read too.
inline constexpr char hex_mark = 'x';

// From sys as loaded.
std::string export_csv();

// A CSV export applied to sys: names and figures of every record. Throws
// input_error; nothing is stored then.
import_result import_csv(std::string_view text);

}  // namespace rastdat
