// SPDX-License-Identifier: MIT
#pragma once
// What the export's and the patch's texts share of their shape: the top
// object with its format, version and "$schema", and a record named by its
// side and position in an entry of "records". Their JSON Schemas, which
// editors read, are in rastdat/schema/.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

#include "rastdat/json_document.h"
#include "rastdat/place.h"

namespace rastdat {

// The document is an object (`what`: "the export's", "the patch's") of
// no members but the format's and version's, which hold `format` and
// `version`, a "$schema" string, and `members`; else input_error naming
// the place.
void expect_top(const json_document& doc, const char* what, const char* format, int version,
                std::initializer_list<const char*> members);

// The place of member `member` (empty: the entry itself) of entry
// records[k], named as "records[k]" and the member.
place entry_at(const json_document& doc, std::size_t k, const std::string& member);

// Which record entry records[k], `r`, names by its side and position;
// input_error when it is no object, lacks either, or names none.
int16_t record_of(const json_document& doc, const nlohmann::json& r, std::size_t k);

}  // namespace rastdat
