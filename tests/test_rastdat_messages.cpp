// SPDX-License-Identifier: MIT
// Messages that once told the user something untrue, each as a shell would
// run the command: what it says now, and its status.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using testsupport::temp_dir;
using testsupport::write_bytes;

// Builds one scratch directory, then runs each row's shell command in it and compares the exit
// status and the whole of stderr with the row. The good export made first is the source of every
// JSON input: a script derives the bad ones from it, and the last row imports it as it is.
TEST(RastdatMessages, EachSaysWhatHappened)
{
    temp_dir d;
    write_bytes(d / "RAST.DAT", *rastgen::variant("sound", 2));
    ASSERT_EQ(::mkdir((d / "dir").c_str(), 0755), 0);
    // The row that drops to uid 65534 still has to enter this directory to run there.
    ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);  // nobody reads RAST.DAT
    const std::string rastdat = RASTDAT_BIN;
    const auto exported = testsupport::run_binary(rastdat, d.path(), {"export"});
    ASSERT_EQ(exported.status, 0);
    write_bytes(d / "e.json", std::vector<uint8_t>(exported.out.begin(), exported.out.end()));
    // Inputs made from the export by a small Python script.
    const auto made = testsupport::run_binary("/usr/bin/python3", d.path(), {"-c", R"(
import json
t = open('e.json').read()
d = json.loads(t)
d['records'][0]['UNIT COST'] = 2**64
open('big.json', 'w').write(json.dumps(d))
open('utf16.json', 'wb').write(t.encode('utf-16'))
open('utf16le.json', 'wb').write(t.encode('utf-16-le'))
open('nul.json', 'wb').write(t.encode() + b'\0trailing')
)"});
    ASSERT_EQ(made.status, 0) << made.err;

    // An empty err means the command must print nothing on stderr, since the text is compared
    // whole.
    struct row {
        const char* what;
        std::string command;  // run by bash in the directory; $R is rastdat
        int status;
        std::string err;
        bool needs_root = false;
    };
    // In the NUL row the numbers follow from the export: the NUL is appended right behind it, so
    // its offset is the export's size and its line is the count of newlines plus one. In the pipe
    // row bash returns the status of head, so a complaint from rastdat would show in err.
    const row rows[] = {
        {"-o /dev/stdout into a pipe", "$R export -o /dev/stdout | head -c 1", 0, ""},
        {"-o /dev/null as a user", "setpriv --reuid=65534 --regid=65534 --clear-groups $R export -o /dev/null", 0, "",
         true},
        {"-o a directory, with its slash", "$R export -o dir/", 2, "rastdat: dir/: cannot write: Is a directory\n"},
        {"2^64 given to set", "$R set RAST.DAT american:1 'UNIT COST=18446744073709551616'", 2,
         "rastdat: RAST.DAT: american 1: UNIT COST: \"18446744073709551616\" is far outside every figure's range\n"},
        {"2^64 in a JSON import", "$R import big.json", 2,
         "rastdat: big.json: line 1: records[0]: UNIT COST: 18446744073709551616 is far outside every figure's range\n"},
        {"a UTF-16 JSON with its byte order mark", "$R import utf16.json", 2,
         "rastdat: utf16.json: UTF-16 text: save it as UTF-8\n"},
        {"a UTF-16 JSON without one", "$R import utf16le.json", 2,
         "rastdat: utf16le.json: UTF-16 text: save it as UTF-8\n"},
        {"a NUL byte after the document", "$R import nul.json", 2,
         "rastdat: nul.json: line " + std::to_string(std::count(exported.out.begin(), exported.out.end(), '\n') + 1) +
             ": a NUL byte (byte " + std::to_string(exported.out.size()) + "): not text\n"},
        {"import <(cmd)", "$R import <(cat e.json)", 0, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // setpriv can change the uid and drop groups only when started as root.
        if (r.needs_root && ::geteuid() != 0)
            continue;  // as a user, /dev/null is written as that user all the same
        // It has to be bash, because the <(cmd) row uses process substitution, which plain sh need
        // not have.
        const auto res =
            testsupport::run_binary("/bin/bash", d.path(), {"-c", "R=" + rastdat + "; " + r.command});
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err, r.err);
        // head passes on one byte, the export's opening brace, which proves the output went into
        // the pipe.
        if (std::string(r.what) == "-o /dev/stdout into a pipe") {
            EXPECT_EQ(res.out, "{");
        }
    }
    // The refused export to dir/ must leave nothing behind in it.
    EXPECT_TRUE(testsupport::list_dir(d / "dir").empty());
}

}  // namespace
