// SPDX-License-Identifier: MIT
// Where the safe reads and writes go: symlinks in shared directories under
// the kernel's rule for them, and outputs that are not regular files written
// into as a shell's `>` would, never replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "datafile/resolve.h"
#include "datafile/replace_file.h"
#include "datafile/safe_file.h"
#include "rastedit/driver.h"
#include "datafile/rastfile.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using testsupport::list_dir;
using testsupport::read_bytes;
using testsupport::read_text;
using testsupport::temp_dir;
using testsupport::write_bytes;

std::vector<uint8_t> old_bytes() { return *rastgen::variant("sound", 3); }
std::vector<uint8_t> new_bytes() { return *rastgen::variant("sound", 4); }

// In a sticky directory that all may write (as /tmp), a symlink is followed
// only when it is the user's own or the directory owner's: every read,
// replace and output refuses a link that another user planted, and writes
// nothing.
TEST(SymlinkRule, ALinkAnotherUserPlantedInASharedDirectoryIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a symlink to another user (nobody)";
    struct row {
        const char* what;
        mode_t dir_mode;
        uid_t dir_owner;
        uid_t link_owner;
        bool followed;
    };
    const row rows[] = {
        {"sticky, writable by all, the link nobody's", 01777, 0, testsupport::nobody, false},
        {"sticky, writable by all, the link the user's", 01777, 0, 0, true},
        {"sticky, writable by all, the link the directory owner's", 01777, testsupport::nobody, testsupport::nobody,
         true},
        {"not sticky, the link nobody's", 0777, 0, testsupport::nobody, true},
        {"sticky, not writable by others, the link nobody's", 01775, 0, testsupport::nobody, true},
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        temp_dir top;
        const std::string shared = top / "shared";
        ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((top / "victim").c_str(), 0755), 0);
        const std::string victim = top / "victim/RAST.DAT";
        write_bytes(victim, old_bytes());
        // Links to the victim, and a dangling one to a file not there yet.
        const std::string link = shared + "/RAST.DAT", out = shared + "/out.json",
                          dangling = shared + "/new.json";
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(::symlink(victim.c_str(), out.c_str()), 0);
        ASSERT_EQ(::symlink((top / "victim/created").c_str(), dangling.c_str()), 0);
        for (const auto& l : {link, out, dangling})
            ASSERT_EQ(::lchown(l.c_str(), w.link_owner, w.link_owner), 0);
        ASSERT_EQ(::chown(shared.c_str(), w.dir_owner, w.dir_owner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), w.dir_mode), 0);

        std::vector<uint8_t> got;
        const auto read = safeio::read_file(link.c_str(), got);
        const safeio::SaveReport saved = safeio::replace_file(link, new_bytes(), std::span<const uint8_t>(old_bytes()));
        const auto written = safeio::save_atomically(out.c_str(), new_bytes());
        const auto created = safeio::save_atomically(dangling.c_str(), new_bytes());
        if (w.followed) {
            EXPECT_EQ(read, std::nullopt);
            EXPECT_TRUE(saved.ok) << saved.error;
            EXPECT_EQ(written, std::nullopt);
            EXPECT_EQ(created, std::nullopt);
            EXPECT_EQ(read_bytes(victim), new_bytes());
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->reason, safeio::foreign_symlink_reason);
            EXPECT_FALSE(saved.ok);
            EXPECT_EQ(saved.error, safeio::foreign_symlink_reason);
            EXPECT_EQ(written, std::optional<std::string>(safeio::foreign_symlink_reason));
            EXPECT_EQ(created, std::optional<std::string>(safeio::foreign_symlink_reason));
            EXPECT_EQ(read_bytes(victim), old_bytes());
            EXPECT_EQ(list_dir(top / "victim"), std::set<std::string>{"RAST.DAT"});
        }
    }
}

// rastdat: one line, status 2, nothing written; the editor: the save fails
// and the edits are kept.
TEST(SymlinkRule, BothProgramsRefuseAPlantedLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a symlink to another user (nobody)";
    temp_dir top;
    const std::string shared = top / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::mkdir((top / "victim").c_str(), 0755), 0);
    const std::string victim = top / "victim/passwd";
    write_bytes(victim, old_bytes());
    ASSERT_EQ(::symlink(victim.c_str(), (shared + "/out.json").c_str()), 0);
    ASSERT_EQ(::lchown((shared + "/out.json").c_str(), testsupport::nobody, testsupport::nobody), 0);
    write_bytes(shared + "/RAST.DAT", old_bytes());

    const auto res = testsupport::run_binary(RASTDAT_BIN, shared, {"export", "-o", "out.json"});
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.err, std::string("rastdat: out.json: cannot write: ") + safeio::foreign_symlink_reason + "\n");
    EXPECT_EQ(read_bytes(victim), old_bytes());

    // The editor read RAST.DAT, then a link took its place.
    const auto ed = testsupport::run_forked([&] {
        if (::chdir(shared.c_str()) != 0)
            ::_exit(121);
        rastin();
        ::unlink("RAST.DAT");
        if (::symlink(victim.c_str(), "RAST.DAT") != 0 || ::lchown("RAST.DAT", testsupport::nobody, 0) != 0)
            ::_exit(122);
        rastout();
    });
    EXPECT_EQ(ed.status, 1);
    EXPECT_EQ(ed.err, std::string("rastedit: cannot save RAST.DAT: ") + safeio::foreign_symlink_reason +
                          "; RAST.DAT is unchanged, the edits are in RAST.DAT.save\n");
    EXPECT_EQ(read_bytes(victim), old_bytes());
    EXPECT_EQ(read_bytes(shared + "/RAST.DAT.save"), old_bytes());
}

// An output that is not a regular file is written into, as `>` writes: a
// FIFO's reader gets the bytes, a device stays a device, a descriptor of
// the program's own (/dev/stdout, /dev/fd/N) is written where it stands, so
// `>> log` appends. A directory is refused.
TEST(OutputFiles, WhatIsNotARegularFileIsWrittenIntoNotReplaced)
{
    temp_dir d;
    const auto bytes = new_bytes();
    const std::string text(bytes.begin(), bytes.end());

    // A FIFO whose reader is waiting (opened first, so that nothing blocks).
    const std::string fifo = d / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(safeio::save_atomically(fifo.c_str(), bytes), std::nullopt);
    std::string heard(bytes.size() + 1, '\0');
    const ssize_t n = ::read(reader, heard.data(), heard.size());
    heard.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    ::close(reader);
    EXPECT_EQ(heard, text);
    EXPECT_TRUE(S_ISFIFO(testsupport::stat_of(fifo).st_mode));

    // A device node (root can make one): /dev/null's numbers.
    if (::geteuid() == 0) {
        const std::string null = d / "null";
        ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(::chmod(null.c_str(), 0666), 0);
        EXPECT_EQ(safeio::save_atomically(null.c_str(), bytes), std::nullopt);
        EXPECT_TRUE(S_ISCHR(testsupport::stat_of(null).st_mode));
        EXPECT_EQ(testsupport::stat_of(null).st_mode & 07777, 0666u);
    }
    // /dev/null as a user who may not create files in /dev.
    const auto as_user = testsupport::run_forked([&] {
        if (!testsupport::become_user())
            ::_exit(120);
        if (const auto why = safeio::save_atomically("/dev/null", bytes))
            std::fputs(why->c_str(), stdout);
    });
    EXPECT_EQ(as_user.status, 0);
    EXPECT_EQ(as_user.out, "");

    // /dev/stdout and /dev/fd/N appended to a log: the log grows.
    const std::string log = d / "log";
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        write_bytes(log, {'o', 'l', 'd', '\n'});
        const auto res = testsupport::run_forked([&] {
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
            if (fd < 0 || ::dup2(fd, 1) < 0)
                ::_exit(120);
            if (const auto why = safeio::save_atomically(name, bytes))
                std::fputs(why->c_str(), stderr);
        });
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(read_text(log), "old\n" + text);
    }
    // /dev/stdout into a pipe (run_forked's): the bytes arrive.
    const auto piped = testsupport::run_forked([&] {
        if (const auto why = safeio::save_atomically("/dev/stdout", bytes))
            std::fputs(why->c_str(), stderr);
    });
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, text);

    // A directory, with or without its slash; a slash after a file name.
    ASSERT_EQ(::mkdir((d / "dir").c_str(), 0755), 0);
    write_bytes(d / "dir/kept", bytes);
    for (const std::string& name : {d / "dir", d / "dir/", d / "none/"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(safeio::save_atomically(name.c_str(), bytes), std::optional<std::string>(std::strerror(EISDIR)));
    }
    EXPECT_EQ(list_dir(d / "dir"), std::set<std::string>{"kept"});
}

// What an import reads: files, and streams a shell hands over (`<(cmd)`,
// a FIFO), up to a limit.
TEST(InputFiles, StreamsAreReadAndALimitHolds)
{
    temp_dir d;
    const auto bytes = new_bytes();
    write_bytes(d / "in", bytes);
    std::vector<uint8_t> got;
    EXPECT_EQ(safeio::read_input(d / "in", got, 1 << 20), std::nullopt);
    EXPECT_EQ(got, bytes);

    // A pipe, by its /dev/fd name.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::thread writer([&] {
        (void)!::write(p[1], bytes.data(), bytes.size());
        ::close(p[1]);
    });
    EXPECT_EQ(safeio::read_input("/dev/fd/" + std::to_string(p[0]), got, 1 << 20), std::nullopt);
    writer.join();
    ::close(p[0]);
    EXPECT_EQ(got, bytes);

    // Past the limit: a file and an endless stream.
    const auto big = safeio::read_input(d / "in", got, bytes.size() - 1);
    ASSERT_TRUE(big.has_value());
    EXPECT_TRUE(big->too_large);
    const auto endless = safeio::read_input("/dev/zero", got, 1 << 20);
    ASSERT_TRUE(endless.has_value());
    EXPECT_TRUE(endless->too_large);
    EXPECT_TRUE(got.empty());

    const auto dir = safeio::read_input(d.path().string(), got, 1 << 20);
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->reason, std::strerror(EISDIR));
}

}  // namespace
