// SPDX-License-Identifier: MIT
#pragma once
// Where in an input something is wrong, and the one wording of it:
// "line 14: records[0] (american 1): UNIT COST" in a JSON export,
// "line 2, column 5 (UNIT COST): american 1" in a CSV one,
// "american 1: UNIT COST" on the command line. Every part is optional.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace rastdat {

struct place {
    std::size_t line = 0;     // 0: no line
    std::size_t column = 0;   // 0: no column
    std::string column_name;  // the CSV header's name of the column
    std::string entry;        // the JSON entry, "records[3]"
    std::string record;       // the record, "american 4"
    std::string member;       // the member or figure, "UNIT COST"

    std::string text() const;
    // The same place without its line, column and member: the record as
    // another message refers to it ("is also records[5] (american 6)").
    place record_only() const;
};

// Bad input: where and what ("line 12: records[3] (american 4): UNIT COST: ...").
struct input_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws input_error "PLACE: WHAT" (only WHAT where the place is empty).
[[noreturn]] void fail(const place& at, const std::string& what);
[[noreturn]] void fail(const std::string& what);

}  // namespace rastdat
