// SPDX-License-Identifier: MIT
// end_early in a forked copy of the test: what the program says and writes
// when the screens end without END, with and without edits, when the
// recovery file's name is taken (by a file, a directory, a planted symlink)
// and when it cannot be written.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "rastedit/driver.h"
#include "core/records.h"
#include "datafile/format.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using testsupport::list_dir;
using testsupport::read_bytes;
using testsupport::temp_dir;
using testsupport::write_bytes;
using Bytes = std::vector<uint8_t>;

// The parent loads and edits the records, notes the bytes they should save as, then lets a forked
// child call end_early on its inherited copy. Everything is judged from outside: the child's exit
// status, its stderr text and what stands on disk afterwards.
TEST(DriverEndEarly, KeepsEditsInTheRecoveryFileAndSaysWhere)
{
    // What stands beside RAST.DAT beforehand.
    enum class Before { nothing, old_file, directory, symlink, dangling_symlink, two_taken, size_limit };
    struct Row {
        const char* what;
        // Used twice: it decides whether the parent changes the records, and it is the flag handed
        // to end_early, so the two cannot disagree within a row.
        bool edited;
        Before before;
        // The rows that name a signal use 128 plus its number, so SIGTERM (15) gives 143; the rows
        // where the terminal went away use 1.
        int status;
        std::string why;
        std::string tail;       // what the line says after "; RAST.DAT is unchanged"
        std::string saved;      // the recovery file that then holds encode(); empty: none
    };
    // Built with strerror, so the expected line follows the C library's own wording for EFBIG.
    const std::string too_large = std::string(", and the edits could not be kept in RAST.DAT.save: ") + std::strerror(EFBIG);
    const Row table[] = {
        {"not edited", false, Before::nothing, 1, "rastedit: the terminal went away", "", ""},
        {"edited", true, Before::nothing, 128 + 15, "rastedit: stopped by SIGTERM",
         ", the edits are in RAST.DAT.save", "RAST.DAT.save"},
        {"edited, a recovery file from an earlier run stays", true, Before::old_file, 128 + 1,
         "rastedit: stopped by SIGHUP", ", the edits are in RAST.DAT.save.1", "RAST.DAT.save.1"},
        {"not edited, a recovery file from an earlier run", false, Before::old_file, 128 + 2,
         "rastedit: stopped by SIGINT", "", ""},
        {"edited, a directory at RAST.DAT.save", true, Before::directory, 128 + 3, "rastedit: stopped by SIGQUIT",
         ", the edits are in RAST.DAT.save.1", "RAST.DAT.save.1"},
        {"edited, a symlink planted at RAST.DAT.save is not followed", true, Before::symlink, 128 + 15,
         "rastedit: stopped by SIGTERM", ", the edits are in RAST.DAT.save.1", "RAST.DAT.save.1"},
        {"edited, a dangling symlink at RAST.DAT.save is not followed", true, Before::dangling_symlink, 128 + 15,
         "rastedit: stopped by SIGTERM", ", the edits are in RAST.DAT.save.1", "RAST.DAT.save.1"},
        {"edited, RAST.DAT.save and RAST.DAT.save.1 taken", true, Before::two_taken, 128 + 1,
         "rastedit: stopped by SIGHUP", ", the edits are in RAST.DAT.save.2", "RAST.DAT.save.2"},
        {"edited, the recovery file is over the file-size limit", true, Before::size_limit, 128 + 15,
         "rastedit: stopped by SIGTERM", too_large, ""},
        {"not edited, the recovery file could not be written", false, Before::size_limit, 1,
         "rastedit: the terminal went away", "", ""},
    };
    const Bytes file = rastgen::realistic(21).bytes();
    // Made from a different seed than RAST.DAT, so that an earlier recovery file which got
    // overwritten shows up in the byte comparison below.
    const Bytes old_recovery = rastgen::realistic(22).bytes();
    const Bytes victim = {'k', 'e', 'e', 'p'};
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        write_bytes(d / "RAST.DAT", file);
        // A file outside the directory that a planted symlink points to.
        temp_dir elsewhere;
        write_bytes(elsewhere / "victim", victim);
        std::set<std::string> files = {"RAST.DAT"};
        switch (row.before) {
        case Before::nothing:
        case Before::size_limit:
            break;
        case Before::old_file:
            write_bytes(d / "RAST.DAT.save", old_recovery);
            break;
        case Before::directory:
            ASSERT_EQ(::mkdir((d / "RAST.DAT.save").c_str(), 0755), 0);
            // Gives the directory some content, so the later listing can tell whether it was
            // emptied or replaced.
            write_bytes(d / "RAST.DAT.save/kept", {1, 2, 3});
            break;
        case Before::symlink:
            ASSERT_EQ(::symlink((elsewhere / "victim").c_str(), (d / "RAST.DAT.save").c_str()), 0);
            break;
        case Before::dangling_symlink:
            // Nothing named "planted" exists, so a write that followed the link would create it;
            // the comparison of the outside listing catches that.
            ASSERT_EQ(::symlink((elsewhere / "planted").c_str(), (d / "RAST.DAT.save").c_str()), 0);
            break;
        case Before::two_taken:
            write_bytes(d / "RAST.DAT.save", old_recovery);
            write_bytes(d / "RAST.DAT.save.1", old_recovery);
            break;
        }
        // Taken after the obstacles are in place and before the child runs, so any later
        // difference in either directory is the child's doing.
        const auto before = list_dir(d.path());
        const auto outside = list_dir(elsewhere.path());

        decode(file);
        if (row.edited) {
            sys[5].hw = {'E', 'D', 'I', 'T', 'E', 'D'};
            // The cast wraps 255 to 0, so the byte differs from the loaded one whatever it was.
            sys[30].parms[5] = static_cast<uint8_t>(sys[30].parms[5] + 1);
        }
        // Must come after the edits and before the fork: the child works on a copy of these
        // records, and the parent compares the recovery file with these bytes.
        const Bytes want = encode();

        // The working directory, signal disposition and file-size limit set in here end with the
        // child, so they cannot leak into later rows. Setup failures exit with 120 or 121, which
        // no row expects.
        const auto res = testsupport::run_forked([&] {
            if (::chdir(d.path().c_str()) != 0)
                ::_exit(120);
            if (row.before == Before::size_limit) {
                // As the editor runs: the limit makes writes fail, not kill.
                std::signal(SIGXFSZ, SIG_IGN);
                // Soft and hard limit are both 1024 bytes. With SIGXFSZ ignored, a write starting
                // at that offset returns EFBIG, which is the error the row's message expects.
                const rlimit lim{1024, 1024};
                if (::setrlimit(RLIMIT_FSIZE, &lim) != 0)
                    ::_exit(121);
            }
            ::_exit(end_early(row.status, row.why, row.edited));
        });

        EXPECT_EQ(res.status, row.status);
        // The whole of stderr must match. The plain edited row gives "rastedit: stopped by
        // SIGTERM; RAST.DAT is unchanged, the edits are in RAST.DAT.save" and a newline.
        EXPECT_EQ(res.err, row.why + "; RAST.DAT is unchanged" + row.tail + "\n");
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), file);
        // Nothing else is left behind: no partial recovery file, and what
        // stood there before is as it was.
        auto after = before;
        if (!row.saved.empty())
            after.insert(row.saved);
        EXPECT_EQ(list_dir(d.path()), after);
        if (!row.saved.empty()) {
            EXPECT_EQ(read_bytes(d / row.saved), want);
            // Compares the full mode: a regular file that only its owner can read and write.
            EXPECT_EQ(testsupport::stat_of(d / row.saved).st_mode, S_IFREG | 0600);
        }
        if (row.before == Before::old_file || row.before == Before::two_taken) {
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), old_recovery);
        }
        if (row.before == Before::directory) {
            EXPECT_EQ(list_dir(d / "RAST.DAT.save"), std::set<std::string>{"kept"});
        }
        if (row.before == Before::symlink || row.before == Before::dangling_symlink) {
            // Holds only if stat_of reports the link itself and not its target.
            EXPECT_TRUE(S_ISLNK(testsupport::stat_of(d / "RAST.DAT.save").st_mode));
        }
        EXPECT_EQ(list_dir(elsewhere.path()), outside);
        EXPECT_EQ(read_bytes(elsewhere / "victim"), victim);
    }
}

// Two runs in a row that end early with edits: the second keeps its edits
// beside the first one's, which stay as they were.
TEST(DriverEndEarly, TwoEarlyEndsInARowKeepBothRecoveryFiles)
{
    // Shared by both passes, so the second run meets the recovery file left by the first.
    temp_dir d;
    const Bytes file = rastgen::realistic(23).bytes();
    write_bytes(d / "RAST.DAT", file);
    std::vector<Bytes> kept;
    for (const char* name : {"FIRST", "SECOND"}) {
        SCOPED_TRACE(name);
        decode(file);
        // Cleared first because the copy below brings no terminating zero and would leave older
        // characters behind a shorter name.
        sys[2].hw = {};
        std::copy(name, name + std::strlen(name), sys[2].hw.begin());
        kept.push_back(encode());
        const auto res = testsupport::run_forked([&] {
            if (::chdir(d.path().c_str()) != 0)
                ::_exit(120);
            ::_exit(end_early(128 + 15, "rastedit: stopped by SIGTERM", true));
        });
        EXPECT_EQ(res.status, 128 + 15);
        // The current pass has already been added to kept, so size 1 means the first run and size
        // 2 the second, which must move on to RAST.DAT.save.1.
        EXPECT_EQ(res.err, std::string("rastedit: stopped by SIGTERM; RAST.DAT is unchanged, the edits are in ") +
                               (kept.size() == 1 ? "RAST.DAT.save" : "RAST.DAT.save.1") + "\n");
    }
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.save", "RAST.DAT.save.1"}));
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), file);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), kept[0]);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.save.1"), kept[1]);
}

}  // namespace
