// SPDX-License-Identifier: MIT
#pragma once
// What the tests of the rastdat binary share: running it in a directory,
// writing a text file there, and the shared helpers they use by name.
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace rastdat_run {

// What the tests of the binary use of the shared helpers, by their names.
using testsupport::list_dir;
using testsupport::name_of;
using testsupport::read_bytes;
using testsupport::read_text;
using testsupport::run_binary;
using testsupport::run_result;
using testsupport::set_name;
using testsupport::temp_dir;
using testsupport::write_bytes;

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
