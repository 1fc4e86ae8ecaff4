// SPDX-License-Identifier: MIT
#pragma once
// What the tests of the rastdat binary share: running it in a directory,
// and writing a text file there.
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace rastdat_run {

inline const std::string bin = RASTDAT_BIN;

// rastdat ARGS... run in `dir`.
inline testsupport::run_result rastdat(const testsupport::temp_dir& dir, const std::vector<std::string>& args)
{
    return testsupport::run_binary(bin, dir.path().string(), args);
}

inline void write_text(const std::string& path, const std::string& text)
{
    testsupport::write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace rastdat_run
