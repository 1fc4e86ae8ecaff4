// SPDX-License-Identifier: MIT
// The real rastedit binary saving at END in the corners: a file-size limit,
// a sticky directory as nobody, two editors on one file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <set>

#include "tests/e2e_support.h"

namespace {

using namespace e2e;

std::string join(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Under a file-size limit smaller than RAST.DAT a write fails (EFBIG)
// instead of killing the program: it says so, leaves RAST.DAT and no
// temporary file, and says that the recovery file failed too.
TEST(EndToEnd, FileSizeLimitFailsTheSaveWithAMessage)
{
    temp_dir d;
    const Fixture fx(12);
    plant(d, fx.bytes);
    tmux::Session s(wrapped_editor("prlimit --fsize=1024"), options(d));
    ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
    rename_and_end(s, "xy");
    expect_given_back(s, d, "1\n");
    const std::string too_large = std::strerror(EFBIG);
    EXPECT_EQ(read_text(d / "err"), "rastedit: cannot save RAST.DAT: " + too_large +
                                        "; RAST.DAT is unchanged, and the edits could not be kept in RAST.DAT.save: " +
                                        too_large + "\n");
    expect_untouched(d, fx.bytes);
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "after", "before", "err", "status"}));
}

// As nobody in a sticky directory, root's 0666 RAST.DAT cannot be replaced
// but may be written: it is rewritten in place, keeping its owner and mode.
TEST(EndToEnd, StickyDirectoryRewritesInPlaceAsNobody)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the editor as nobody in root's sticky directory";
    temp_dir d;
    ASSERT_EQ(::chmod(d.path().c_str(), 01777), 0);
    const Fixture fx(13);
    plant(d, fx.bytes);
    ASSERT_EQ(::chmod((d / "RAST.DAT").c_str(), 0666), 0);
    const ino_t inode = testsupport::stat_of(d / "RAST.DAT").st_ino;
    tmux::Session s(wrapped_editor(join(testsupport::as_nobody)), options(d));
    ASSERT_TRUE(shows(s, Frame{}, 3, 2, "TOLVERANDIX"));
    rename_and_end(s, "xy");
    expect_given_back(s, d, "0\n");
    EXPECT_EQ(read_text(d / "err"), "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), fx.after([] { set_name(0, "XY"); }));
    const struct stat now = testsupport::stat_of(d / "RAST.DAT");
    EXPECT_EQ(now.st_ino, inode);
    EXPECT_EQ(now.st_uid, 0u);
    EXPECT_EQ(now.st_mode, S_IFREG | 0666);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), fx.bytes);
    EXPECT_EQ(testsupport::stat_of(d / "RAST.DAT.bak").st_uid, testsupport::nobody);
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak", "after", "before", "err", "status"}));
}

// Two editors on one file: A saves first; B's save finds RAST.DAT changed
// since it read it and keeps B's edits in the recovery file instead.
TEST(EndToEnd, TwoEditorsOnOneFileTheSecondSaveKeepsItsEditsAside)
{
    temp_dir d;
    const Fixture fx(14);
    plant(d, fx.bytes);
    tmux::Session a(wrapped_editor("", ".a"), options(d));
    ASSERT_TRUE(shows(a, Frame{}, 3, 2, "TOLVERANDIX"));
    tmux::Session b(wrapped_editor("", ".b"), options(d));
    ASSERT_TRUE(shows(b, Frame{}, 3, 2, "TOLVERANDIX"));

    rename_and_end(a, "xy");
    ASSERT_TRUE(wait_for_line(a, d / "status.a"));
    EXPECT_EQ(read_text(d / "status.a"), "0\n");
    rename_and_end(b, "zq");
    ASSERT_TRUE(wait_for_line(b, d / "status.b"));
    EXPECT_EQ(read_text(d / "status.b"), "1\n");

    EXPECT_EQ(read_text(d / "err.a"), "");
    EXPECT_EQ(read_text(d / "err.b"), "rastedit: cannot save RAST.DAT: it changed since it was read; RAST.DAT is left "
                                      "as it is, the edits are in RAST.DAT.save\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), fx.after([] { set_name(0, "XY"); }));
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), fx.bytes);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), fx.after([] { set_name(0, "ZQ"); }));
    EXPECT_EQ(list_dir(d.path()),
              (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak", "RAST.DAT.save", "after.a", "after.b", "before.a",
                                     "before.b", "err.a", "err.b", "status.a", "status.b"}));
}

}  // namespace
