// SPDX-License-Identifier: MIT
// replace_file as a library call (the editor and rastdat): what it reports
// it did, beside what it left on disk.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/save_support.h"

namespace {

using namespace save_tests;

// Each row starts from its own empty directory, lets make set the scene, calls replace_file on
// RAST.DAT once and then checks the report against the files. Both sides are needed: a report of
// "ok" with the old bytes still there, or a failure that changed the file, fails its row.
TEST(ReplaceFile, ReportsWhatItDid)
{
    struct Row {
        const char* what;
        std::function<void(const temp_dir&)> make;
        // With false the call claims there is no file. In the second row make has put one there
        // all the same, so the call must fail as changed and leave the old bytes.
        bool expect_file;  // expected_old is old_file(); else nullopt
        safeio::ReplaceOptions options;
        Bytes bytes;  // the new bytes
        std::string summary;
        std::string backup_path;  // relative to the directory; empty: none tried
        Holds rast;
        Holds bak;
    };
    const auto plain = [](const temp_dir& d) { write_bytes(d / "RAST.DAT", old_file()); };
    safeio::ReplaceOptions no_backup;
    // An empty suffix turns the backup off: no backup and no backup path in the report.
    no_backup.backup_suffix = "";
    const Row rows[] = {
        {"a new file", [](const temp_dir&) {}, false, {}, edited_file(), "ok backup none", "", Holds::edited,
         Holds::nothing},
        {"a new file, but one was made meanwhile", plain, false, {}, edited_file(),
         "failed changed backup none: it changed since it was read", "", Holds::old_bytes, Holds::nothing},
        {"replaced, backup made", plain, true, {}, edited_file(), "ok backup made", "RAST.DAT.bak", Holds::edited,
         Holds::old_bytes},
        {"replaced, no backup asked for", plain, true, no_backup, edited_file(), "ok backup none", "", Holds::edited,
         Holds::nothing},
        {"the same bytes: no backup", plain, true, {}, old_file(), "ok backup none", "RAST.DAT.bak", Holds::old_bytes,
         Holds::nothing},
        {"through a symlink: the backup beside the file it points to",
         [](const temp_dir& d) {
             ::mkdir((d / "real").c_str(), 0755);
             write_bytes(d / "real/game.dat", old_file());
             ::symlink("real/game.dat", (d / "RAST.DAT").c_str());
         },
         true, {}, edited_file(), "ok backup made", "real/game.dat.bak", Holds::edited, Holds::nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        row.make(d);
        // Listed after make and before the call, so a leftover working file shows up as an extra
        // name.
        const auto before = list_dir(d.path());
        const std::optional<std::span<const uint8_t>> expected =
            row.expect_file ? std::optional<std::span<const uint8_t>>(old_file()) : std::nullopt;
        const safeio::SaveReport r = safeio::replace_file(d / "RAST.DAT", row.bytes, expected, row.options);
        EXPECT_EQ(summary(r), row.summary);
        EXPECT_EQ(r.backup_path, row.backup_path.empty() ? "" : d / row.backup_path);
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), *bytes_of(row.rast));
        // The row with the same bytes reports a backup path though no backup was made, so the path
        // alone doesn't mean there is a file to read.
        if (!row.backup_path.empty() && r.backup == safeio::SaveReport::Backup::made) {
            EXPECT_EQ(read_bytes(d / row.backup_path), old_file());
        }
        std::set<std::string> files = before;
        // Needed for the first row, whose directory starts empty; in the others the name is
        // already in the set.
        files.insert("RAST.DAT");
        // The symlink row adds nothing here, as its backup goes into real/.
        if (row.bak != Holds::nothing)
            files.insert("RAST.DAT.bak");
        EXPECT_EQ(list_dir(d.path()), files);
    }
}

// As nobody in a sticky directory with root's 0666 file: rewritten in
// place, the recovery file made first and removed again, a copy as backup.
TEST(ReplaceFile, ReportsARewriteInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as nobody";
    temp_dir d;
    // In a sticky directory anybody may create files, but only a file's owner, the directory's
    // owner or root may rename over or remove them. So nobody can't put a new file in RAST.DAT's
    // place.
    ASSERT_EQ(::chmod(d.path().c_str(), 01777), 0);
    write_bytes(d / "RAST.DAT", old_file());
    // Set by chmod because the umask could take bits off a mode given at creation.
    ASSERT_EQ(::chmod((d / "RAST.DAT").c_str(), 0666), 0);
    // The child gives up root for good, while the parent keeps it for the checks. Only the exit
    // status and the printed summary come back.
    const auto res = testsupport::run_forked([&] {
        if (!testsupport::become_user())
            ::_exit(120);
        std::fputs(summary(safeio::replace_file(d / "RAST.DAT", edited_file(), std::span<const uint8_t>(old_file()))).c_str(),
                   stdout);
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "ok in place backup made");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), edited_file());
    // Still root's: a file made by nobody and moved into place would belong to nobody, as the
    // backup does.
    EXPECT_EQ(testsupport::stat_of(d / "RAST.DAT").st_uid, 0u);
    EXPECT_EQ(testsupport::stat_of(d / "RAST.DAT.bak").st_uid, testsupport::nobody);
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
}

}  // namespace
