// end_early in process: what the program says and writes when the screens
// end without END, with and without edits, and when the recovery file
// cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Runs the test body in `dir` and goes back to where it was.
class in_dir {
public:
    explicit in_dir(const std::string& dir)
    {
        char buf[4096];
        if (::getcwd(buf, sizeof buf) != nullptr)
            back_ = buf;
        if (::chdir(dir.c_str()) != 0)
            ADD_FAILURE() << "chdir " << dir;
    }
    in_dir(const in_dir&) = delete;
    in_dir& operator=(const in_dir&) = delete;
    ~in_dir()
    {
        if (!back_.empty() && ::chdir(back_.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
    }

private:
    std::string back_;
};

TEST(DriverEndEarly, KeepsEditsInTheRecoveryFileAndSaysWhere)
{
    enum class Before { nothing, old_file, full_directory };
    struct Row {
        const char* what;
        bool edited;
        Before before;  // what stands at RAST.DAT.save beforehand
        int status;
        std::string why;
        std::string tail;  // what the line says after "; RAST.DAT is unchanged"
        bool saved;        // RAST.DAT.save then holds encode()
    };
    const std::string failed = std::string(", and the edits could not be kept in RAST.DAT.save: ") + std::strerror(EISDIR);
    const Row table[] = {
        {"not edited", false, Before::nothing, 1, "rastedit: the terminal went away", "", false},
        {"edited", true, Before::nothing, 128 + 15, "rastedit: stopped by SIGTERM",
         ", the edits are in RAST.DAT.save", true},
        {"edited, a recovery file from an earlier run", true, Before::old_file, 128 + 1,
         "rastedit: stopped by SIGHUP", ", the edits are in RAST.DAT.save", true},
        {"not edited, a recovery file from an earlier run", false, Before::old_file, 128 + 2,
         "rastedit: stopped by SIGINT", "", false},
        {"edited, the recovery file cannot be written", true, Before::full_directory, 128 + 3,
         "rastedit: stopped by SIGQUIT", failed, false},
        {"not edited, the recovery file could not be written", false, Before::full_directory, 1,
         "rastedit: the terminal went away", "", false},
    };
    const Bytes file = rastgen::realistic(21).bytes();
    const Bytes old_recovery = rastgen::realistic(22).bytes();
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        write_bytes(d / "RAST.DAT", file);
        std::set<std::string> inside;  // what a directory at RAST.DAT.save holds
        switch (row.before) {
        case Before::nothing:
            break;
        case Before::old_file:
            write_bytes(d / "RAST.DAT.save", old_recovery);
            break;
        case Before::full_directory:
            ASSERT_EQ(::mkdir((d / "RAST.DAT.save").c_str(), 0755), 0);
            write_bytes(d / "RAST.DAT.save/kept", {1, 2, 3});
            inside = {"kept"};
            break;
        }

        decode(file);
        if (row.edited) {
            sys[5].hw = {'E', 'D', 'I', 'T', 'E', 'D'};
            sys[30].parms[5] = static_cast<uint8_t>(sys[30].parms[5] + 1);
        }
        const Bytes want = encode();

        int status = 0;
        testing::internal::CaptureStderr();
        {
            in_dir here(d.path().string());
            status = end_early(row.status, row.why, row.edited);
        }
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(status, row.status);
        EXPECT_EQ(err, row.why + "; RAST.DAT is unchanged" + row.tail + "\n");
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), file);
        // Nothing else is left behind: no temporary file of a failed save.
        EXPECT_EQ(list_dir(d.path()), (row.saved || row.before != Before::nothing
                                           ? std::set<std::string>{"RAST.DAT", "RAST.DAT.save"}
                                           : std::set<std::string>{"RAST.DAT"}));
        if (row.saved) {
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), want);
        } else if (row.before == Before::old_file) {
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), old_recovery);
        } else if (row.before == Before::full_directory) {
            EXPECT_EQ(list_dir(d / "RAST.DAT.save"), inside);
        }
    }
}

}  // namespace
