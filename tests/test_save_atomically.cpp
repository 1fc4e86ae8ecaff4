// SPDX-License-Identifier: MIT
// Saving with save_atomically and rastout: the target holds either its old
// bytes or the new ones, whatever fails (a full disk, a directory the user
// cannot write); no temporary file is left.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "datafile/rastfile.h"
#include "rastedit/driver.h"

#include "tests/save_support.h"

namespace {

using namespace save_tests;

std::vector<uint8_t> old_bytes() { return *rastgen::variant("sound", 1); }

std::vector<uint8_t> new_bytes() { return *rastgen::variant("longname", 2); }

// What rastout says when RAST.DAT is left unchanged and the recovery file
// could not be written either.
std::string failure_line(const char* reason, const char* recovery_reason)
{
    return std::string("rastedit: cannot save RAST.DAT: ") + reason +
           "; RAST.DAT is unchanged, and the edits could not be kept in RAST.DAT.save: " + recovery_reason + "\n";
}

// rastout in a child in `dir` (after `as_user` there) with the new bytes as
// the records and RAST.DAT as read holding the old ones; it cannot save for
// `err`: it reports that once and ends with status 1, the recovery file
// cannot be written either, and RAST.DAT keeps its bytes and `mode`.
void expect_rastout_fails(const std::string& dir, int err, mode_t mode, const std::function<void()>& as_user = [] {})
{
    const auto res = testsupport::run_forked([&] {
        as_user();
        if (::chdir(dir.c_str()) != 0)
            ::_exit(3);
        decode(new_bytes());
        rast_file.head = old_bytes();  // as read: the old bytes, no tail
        tail_as_loaded = std::vector<uint8_t>{};
        rastout();
        ::_exit(0);
    });
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, failure_line(std::strerror(err), std::strerror(err)));
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(read_bytes(dir + "/RAST.DAT"), old_bytes());
    EXPECT_EQ(mode_of(dir + "/RAST.DAT"), mode);
}

// Puts the umask back when the test ends.
class umask_guard {
public:
    explicit umask_guard(mode_t m) : old_(::umask(m)) {}
    ~umask_guard() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(SaveAtomically, NewFileModeFollowsTheUmask)
{
    const std::pair<mode_t, mode_t> rows[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
    for (auto [mask, want] : rows) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        temp_dir d;
        umask_guard g(mask);
        EXPECT_EQ(safeio::save_atomically((d / "RAST.DAT").c_str(), new_bytes()), std::nullopt);
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), new_bytes());
        EXPECT_EQ(mode_of(d / "RAST.DAT"), want);
        EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
    }
}

TEST(SaveAtomically, KeepsThePermissionBits)
{
    for (mode_t mode : {0600, 0640, 0644, 0444, 0755, 0660, 02755}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        temp_dir d;
        umask_guard g(077);
        write_bytes(d / "RAST.DAT", old_bytes());
        ASSERT_EQ(::chmod((d / "RAST.DAT").c_str(), mode), 0);
        EXPECT_EQ(safeio::save_atomically((d / "RAST.DAT").c_str(), new_bytes()), std::nullopt);
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), new_bytes());
        EXPECT_EQ(mode_of(d / "RAST.DAT"), mode);
        EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
    }
}

TEST(SaveAtomically, ReplacesTheFileASymlinkPointsTo)
{
    struct row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link, where it points
        std::string target;                                      // the file that gets the bytes
        bool target_exists;
    };
    const row rows[] = {
        {"relative link", {{"RAST.DAT", "real/game.dat"}}, "real/game.dat", true},
        {"chain of links", {{"RAST.DAT", "hop"}, {"hop", "real/game.dat"}}, "real/game.dat", true},
        {"link in a subdirectory, relative to it", {{"RAST.DAT", "real/link"}, {"real/link", "game.dat"}},
         "real/game.dat", true},
        {"dangling link", {{"RAST.DAT", "real/new.dat"}}, "real/new.dat", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir d;
        ASSERT_EQ(::mkdir((d / "real").c_str(), 0755), 0);
        if (r.target_exists) {
            write_bytes(d / r.target, old_bytes());
            ASSERT_EQ(::chmod((d / r.target).c_str(), 0640), 0);
        }
        for (const auto& [link, to] : r.links)
            ASSERT_EQ(::symlink(to.c_str(), (d / link).c_str()), 0);
        const auto top = list_dir(d.path());
        EXPECT_EQ(safeio::save_atomically((d / "RAST.DAT").c_str(), new_bytes()), std::nullopt);
        EXPECT_EQ(read_bytes(d / r.target), new_bytes());
        if (r.target_exists) {
            EXPECT_EQ(mode_of(d / r.target), 0640u);
        }
        for (const auto& [link, to] : r.links) {
            struct stat info {};
            ASSERT_EQ(::lstat((d / link).c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << link << " is no longer a link";
        }
        EXPECT_EQ(list_dir(d.path()), top);
    }
}

TEST(SaveAtomically, FailuresLeaveTheTargetAsItWas)
{
    temp_dir d;
    ASSERT_EQ(::mkdir((d / "RAST.DAT").c_str(), 0755), 0);  // rename over a directory fails
    ASSERT_EQ(::symlink("loop2", (d / "loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (d / "loop2").c_str()), 0);
    struct row {
        std::string path;
        const char* reason;
    };
    const row rows[] = {
        {d / "RAST.DAT", std::strerror(EISDIR)},
        {d / "no-such-dir/RAST.DAT", std::strerror(ENOENT)},
        {d / "loop1", std::strerror(ELOOP)},
    };
    const auto before = list_dir(d.path());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(safeio::save_atomically(r.path.c_str(), new_bytes()), std::optional<std::string>(r.reason));
        EXPECT_EQ(list_dir(d.path()), before);
        EXPECT_TRUE(list_dir(d / "RAST.DAT").empty());
    }
}

// Saves running side by side never see each other's temporary file: the
// target always ends whole, holding one of the images.
TEST(SaveAtomically, ConcurrentSaves)
{
    temp_dir d;
    write_bytes(d / "RAST.DAT", old_bytes());
    std::vector<pid_t> kids;
    for (uint64_t k = 0; k < 6; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const auto bytes = *rastgen::variant("sound", 100 + k);
            for (int n = 0; n < 30; ++n)
                if (safeio::save_atomically((d / "RAST.DAT").c_str(), bytes))
                    ::_exit(1);
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int ws = 0;
        ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    }
    const auto got = read_bytes(d / "RAST.DAT");
    bool one_of = false;
    for (uint64_t k = 0; k < 6; ++k)
        one_of = one_of || got == *rastgen::variant("sound", 100 + k);
    EXPECT_TRUE(one_of);
    EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
}

TEST(SaveFaults, FullDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tiny tmpfs needs root";
    temp_dir d;
    ASSERT_EQ(::mkdir((d / "mnt").c_str(), 0755), 0);
    tiny_fs tiny(d / "mnt");
    if (!tiny.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << tiny.why();
    const std::string path = d / "mnt/RAST.DAT";
    write_bytes(path, old_bytes());
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    tiny.fill();
    const auto before = list_dir(d / "mnt");

    EXPECT_EQ(safeio::save_atomically(path.c_str(), new_bytes()), std::optional<std::string>(std::strerror(ENOSPC)));
    EXPECT_EQ(read_bytes(path), old_bytes());
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(list_dir(d / "mnt"), before);

    // rastout reports it once; no recovery file is left.
    expect_rastout_fails(d / "mnt", ENOSPC, 0640);
    EXPECT_EQ(list_dir(d / "mnt"), before);
}

// A directory the user cannot write: root runs the save as nobody (as
// setpriv --reuid=65534 --regid=65534 --clear-groups would), anyone else in
// a directory without write permission.
TEST(SaveFaults, UnwritableDirectory)
{
    temp_dir d;
    const std::string path = d / "RAST.DAT";
    write_bytes(path, old_bytes());
    const bool root = ::geteuid() == 0;
    // Not writable for the user either: a file the user may write is
    // rewritten in place even in a directory the user may not write.
    const mode_t file_mode = root ? 0644 : 0444;
    ASSERT_EQ(::chmod(path.c_str(), file_mode), 0);
    ASSERT_EQ(::chmod(d.path().c_str(), root ? 0755 : 0555), 0);
    auto as_user = [] {
        if (!testsupport::become_user())
            ::_exit(5);
    };
    const auto fn = testsupport::run_forked([&] {
        as_user();
        const auto why = safeio::save_atomically(path.c_str(), new_bytes());
        std::fputs(why ? why->c_str() : "saved", stdout);
    });
    if (fn.status == 5)
        GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(fn.status, 0);
    EXPECT_EQ(fn.out, std::strerror(EACCES));

    expect_rastout_fails(d.path(), EACCES, file_mode, as_user);
    EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
}

// rastin then rastout, in a child in a directory of its own: the file comes
// back byte for byte, or with the edit made in between.
TEST(SaveRastout, WritesRastDatInTheCurrentDirectory)
{
    struct row {
        const char* what;
        std::vector<uint8_t> file;
        std::function<void()> edit;
        std::function<std::vector<uint8_t>()> want;
    };
    const auto sound = old_bytes();
    const auto damaged = *rastgen::variant("boosters", 4);
    const row rows[] = {
        {"no edit", sound, [] {}, [&] { return sound; }},
        {"damaged file comes back mended", damaged, [] {},
         [&] {
             decode(damaged);
             return encode();
         }},
        {"a renamed record", sound, [] { sys[4].hw = {'N', 'E', 'W'}; },
         [&] {
             decode(sound);
             sys[4].hw = {'N', 'E', 'W'};
             return encode();
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir d;
        write_bytes(d / "RAST.DAT", r.file);
        ASSERT_EQ(::chmod((d / "RAST.DAT").c_str(), 0640), 0);
        const auto res = testsupport::run_forked([&] {
            if (::chdir(d.path().c_str()) != 0)
                ::_exit(3);
            rastin();
            r.edit();
            rastout();
        });
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), r.want());
        EXPECT_EQ(mode_of(d / "RAST.DAT"), 0640u);
        // A file that changes keeps its old bytes in the backup.
        if (r.want() == r.file) {
            EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
        } else {
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
            EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), r.file);
        }
    }
}

}  // namespace
