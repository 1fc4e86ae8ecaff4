// SPDX-License-Identifier: MIT
// The layer check (tools/checklayers over tools/layers): a wrong include in a
// small tree fails it and is named by file and line; an allowed one passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/test_support.h"

namespace {

using testsupport::temp_dir;

// Both names must be macros that expand to string literals when the tests are built: the second is
// joined to "/tools/layers" by the compiler, which works for literals only.
const std::string checker = CHECKLAYERS_BIN;
const std::string rules = RASTEDIT_SOURCE_DIR "/tools/layers";

// A tree with one file at `file` holding `text`.
void plant(const temp_dir& d, const std::string& file, const std::string& text)
{
    // The file may lie several directories deep, as console/deep/model.cpp does. For a bare name
    // such as "bad" the parent is the temporary directory itself, which create_directories accepts
    // as already there.
    std::filesystem::create_directories((d.path() / file).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the checker is started on the tree.
    std::ofstream(d / file) << text;
}

TEST(Layers, WrongIncludesFailAndAreNamed)
{
    struct Row {
        const char* file;
        const char* text;
        bool ok;
    };
    // A row that must fail holds exactly one wrong include, because the loop looks for a count of
    // 1. The spellings vary on purpose: spaces around the #, angle brackets and a path through
    // ".." must not hide an include, while one in a comment must not count.
    const Row rows[] = {
        {"console/model.cpp", "#include \"core/records.h\"\n", false},
        {"console/model.cpp", "#include \"screens/screens.h\"\n", false},
        {"console/model.cpp", "#include \"datafile/format.h\"\n", false},
        {"console/model.cpp", "  #  include <core/records.h>\n", false},
        {"console/model.cpp", "#include \"../core/records.h\"\n", false},
        {"console/deep/model.cpp", "#include \"core/records.h\"\n", false},
        {"console/model.cpp", "#include \"console/console.h\"\n#include \"model.h\"\n#include <vector>\n", true},
        {"core/records.cpp", "#include \"datafile/format.h\"\n", false},
        {"core/records.cpp", "#include \"console/console.h\"\n", false},
        {"core/records.cpp", "#include \"screens/screens.h\"\n", false},
        {"datafile/format.cpp", "#include \"core/records.h\"\n", true},
        {"datafile/format.cpp", "#include \"screens/screens.h\"\n", false},
        {"datafile/format.cpp", "#include \"console/console.h\"\n", false},
        {"screens/select.cpp", "#include \"console/console.h\"\n#include \"core/state.h\"\n", true},
        {"screens/select.cpp", "#include \"datafile/format.h\"\n", false},
        {"screens/select.cpp", "#include \"rastedit/driver.h\"\n", false},
        {"screens/select.cpp", "#include \"tests/test_support.h\"\n", false},
        {"rastedit/main.cpp", "#include \"screens/screens.h\"\n#include \"datafile/rastfile.h\"\n", true},
        {"rastedit/main.cpp", "#include \"tests/test_support.h\"\n", false},
        {"tools/gen.cpp", "#include \"core/records.h\"\n#include \"datafile/format.h\"\n", true},
        {"tests/test_x.cpp", "#include \"rastedit/driver.h\"\n#include \"screens/keys.h\"\n", true},
        {"bench/b.cpp", "#include \"tests/test_support.h\"\n", true},
        {"console/model.cpp", "// #include \"core/records.h\" is not a line of code\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + ": " + row.text);
        temp_dir d;
        plant(d, row.file, std::string("// first line\n") + row.text);
        const auto r = testsupport::run_binary(checker, d.path().string(), {rules, d.path().string()});
        // Status 1 means a wrong include was found; 2 is kept for rules that cannot be read, as
        // the last test checks.
        EXPECT_EQ(r.status, row.ok ? 0 : 1) << r.out << r.err;
        if (row.ok) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_NE(r.out.find(std::string(row.file) + ":2: includes "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("1 wrong include"), std::string::npos) << r.out;
        }
    }
}

TEST(Layers, UnreadableRulesAreAnError)
{
    temp_dir d;
    plant(d, "bad", "console core\n");
    // "missing" is never created and "bad" exists with content the checker must refuse, so both
    // ways of failing to read the rules are run.
    for (const std::string& path : {d / "missing", d / "bad"}) {
        SCOPED_TRACE(path);
        const auto r = testsupport::run_binary(checker, d.path().string(), {path, d.path().string()});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("cannot read the rules"), std::string::npos) << r.err;
    }
}

}  // namespace
