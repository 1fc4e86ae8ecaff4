// SPDX-License-Identifier: MIT
#pragma once
// The CSV export (csv_export.h) read back onto the loaded file through the
// change engine, with libcsv: a build without it (the web page) writes CSV
// but does not read it.
#include <string_view>

#include "rastdat/changes.h"

namespace rastdat {

// A CSV export applied to sys: names and figures of every record. Throws
// input_error; nothing is stored then.
import_result import_csv(std::string_view text);

}  // namespace rastdat
