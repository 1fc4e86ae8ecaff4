// SPDX-License-Identifier: MIT
#pragma once
// The JSON export (json_export.h) read back onto the loaded file through
// the change engine.
#include <string_view>

#include "rastdat/changes.h"

namespace rastdat {

// A JSON export applied to sys and the blocks. Every record must be there;
// the blocks, tail, names, figures and bytes are each optional. Throws
// input_error; nothing is stored then.
import_result import_json(std::string_view text);

// JSON when the first byte that is not white space is '{'.
bool looks_like_json(std::string_view text);

}  // namespace rastdat
