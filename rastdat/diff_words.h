// SPDX-License-Identifier: MIT
#pragma once
// What differs between two data files in words, as `rastdat diff` prints it:
// one line each, in file order. Apart from the command, which reads the
// files, so that another front end words a comparison the same way.
#include <string>
#include <vector>

#include "datafile/format.h"
#include "rastdat/differences.h"

namespace rastdat {

// The lines for `d`, the differences of A (loaded as `a`) and B.
std::vector<std::string> diff_words(const differences& d, const data_snapshot& a);

// The line for two files whose bytes differ but that load the same.
inline constexpr const char* loads_the_same =
    "the files differ in their bytes but load the same (see rastdat check on each)";

// What `rastdat diff` says of two files whose bytes differ: diff_words, or
// loads_the_same when that has no line.
std::vector<std::string> diff_report(const differences& d, const data_snapshot& a);

}  // namespace rastdat
