// SPDX-License-Identifier: MIT
// The save lock and what saves of the same file at the same moment leave:
// every save lands or reports a changed file, no change is ever lost, and no
// hidden name stays behind.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/records.h"
#include "datafile/format.h"
#include "datafile/replace_file.h"
#include "datafile/safe_file.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using testsupport::list_dir;
using testsupport::read_bytes;
using testsupport::temp_dir;
using testsupport::write_bytes;

std::vector<uint8_t> base_file() { return *rastgen::variant("sound", 7); }

std::string name_in(const std::vector<uint8_t>& file, int record)
{
    decode(file);
    std::string n;
    for (uint8_t c : sys[static_cast<std::size_t>(record)].hw) {
        if (c == 0)
            break;
        n += static_cast<char>(c);
    }
    return n;
}

// Savers of both kinds at once on one file, round after round: threads
// that replace the file through the library (as the editor's END does),
// each changing a header byte of its own, and `rastdat set` processes, each
// renaming a record of its own. A saver that reports success must find its
// change in the file at the end of the round; one that does not must have
// been told the file changed. Without the lock, two savers that read the
// same bytes both pass the check now and then, and one change is lost.
TEST(SaveLock, ConcurrentSaversNeverLoseAChange)
{
    constexpr int rounds = 120;
    constexpr int threads = 4;
    constexpr int tools = 2;
    temp_dir d;
    const std::string file = d / "RAST.DAT";
    int landed = 0, refused = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_bytes(file, base_file());
        std::barrier start(threads + 1);
        std::vector<safeio::SaveReport> reports(threads);
        std::vector<uint8_t> values(threads);
        std::vector<std::thread> savers;
        for (int t = 0; t < threads; ++t) {
            values[static_cast<std::size_t>(t)] = static_cast<uint8_t>(round * threads + t + 1);
            savers.emplace_back([&, t] {
                start.arrive_and_wait();
                std::vector<uint8_t> read;
                if (safeio::read_file(file.c_str(), read))
                    return;
                std::vector<uint8_t> edited = read;
                edited[static_cast<std::size_t>(t)] = values[static_cast<std::size_t>(t)];
                reports[static_cast<std::size_t>(t)] = safeio::replace_file(file, edited, std::span<const uint8_t>(read));
            });
        }
        std::vector<std::string> names;
        std::vector<pid_t> kids;
        std::vector<int> err_pipes;
        for (int k = 0; k < tools; ++k) {
            names.push_back(std::string("RND") + static_cast<char>('A' + round % 26) +
                            static_cast<char>('A' + round / 26) + static_cast<char>('A' + k));
            int p[2];
            ASSERT_EQ(::pipe(p), 0);
            const std::string arg = "name=" + names.back();
            const std::string rec = "american:" + std::to_string(k + 1);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(p[1], 2);
                ::close(p[0]);
                ::execl(RASTDAT_BIN, "rastdat", "set", file.c_str(), rec.c_str(), arg.c_str(), nullptr);
                ::_exit(127);
            }
            ::close(p[1]);
            kids.push_back(pid);
            err_pipes.push_back(p[0]);
        }
        start.arrive_and_wait();
        for (auto& s : savers)
            s.join();
        std::vector<int> status;
        std::vector<std::string> errs;
        for (int k = 0; k < tools; ++k) {
            std::string err;
            char buf[512];
            for (ssize_t n; (n = ::read(err_pipes[static_cast<std::size_t>(k)], buf, sizeof buf)) > 0;)
                err.append(buf, static_cast<std::size_t>(n));
            ::close(err_pipes[static_cast<std::size_t>(k)]);
            int ws = 0;
            ASSERT_EQ(::waitpid(kids[static_cast<std::size_t>(k)], &ws, 0), kids[static_cast<std::size_t>(k)]);
            status.push_back(WIFEXITED(ws) ? WEXITSTATUS(ws) : -1);
            errs.push_back(err);
        }

        const auto final_bytes = read_bytes(file);
        for (int t = 0; t < threads; ++t) {
            const safeio::SaveReport& r = reports[static_cast<std::size_t>(t)];
            if (r.ok) {
                ++landed;
                EXPECT_EQ(final_bytes[static_cast<std::size_t>(t)], values[static_cast<std::size_t>(t)])
                    << "thread " << t << " saved, but its change is gone";
            } else {
                ++refused;
                EXPECT_TRUE(r.changed) << "thread " << t << ": " << r.error;
            }
        }
        for (int k = 0; k < tools; ++k) {
            if (status[static_cast<std::size_t>(k)] == 0) {
                ++landed;
                EXPECT_EQ(name_in(final_bytes, k), names[static_cast<std::size_t>(k)])
                    << "rastdat set " << k << " saved, but its change is gone";
            } else {
                ++refused;
                EXPECT_EQ(status[static_cast<std::size_t>(k)], 2);
                EXPECT_NE(errs[static_cast<std::size_t>(k)].find("it changed since it was read"), std::string::npos)
                    << errs[static_cast<std::size_t>(k)];
            }
        }
        // Nothing hidden stays: no temporary file, no second name of a backup.
        EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
        if (::testing::Test::HasFailure())
            break;
    }
    // Both outcomes happened: the savers did meet.
    EXPECT_GT(landed, rounds);
    EXPECT_GT(refused, 0);
}

// A save that cannot have the lock in time fails, and writes nothing.
TEST(SaveLock, ALockHeldTooLongIsAFailedSave)
{
    temp_dir d;
    const std::string file = d / "RAST.DAT";
    const auto old = base_file();
    write_bytes(file, old);
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto edited = old;
    edited[0] ^= 1;
    safeio::ReplaceOptions o;
    o.lock_wait = std::chrono::milliseconds(200);
    const safeio::SaveReport r = safeio::replace_file(file, edited, std::span<const uint8_t>(old), o);
    ::close(held);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.error, "another save of it did not end within 1 second");
    EXPECT_EQ(read_bytes(file), old);
    EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
}

// RAST.DAT.bak already a hard link of RAST.DAT: the hidden second name the
// backup is made with must not stay behind.
TEST(SaveBackup, ABackupThatIsAHardLinkOfTheFileLeavesNoHiddenName)
{
    temp_dir d;
    const std::string file = d / "RAST.DAT";
    const auto old = base_file();
    write_bytes(file, old);
    ASSERT_EQ(::link(file.c_str(), (d / "RAST.DAT.bak").c_str()), 0);
    auto edited = old;
    edited[0] ^= 1;
    const safeio::SaveReport r = safeio::replace_file(file, edited, std::span<const uint8_t>(old));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_bytes(file), edited);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), old);
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
}

// A backup copy made by a user who cannot give it the old file's group: the
// group it gets instead may read no more than anybody may.
TEST(SaveBackup, ACopyThatCannotKeepItsGroupGivesTheGroupNoMoreThanOthers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of nobody's in root's group";
    struct row {
        mode_t mode;
        mode_t want;
    };
    const row rows[] = {{0640, 0600}, {0664, 0644}, {0660, 0600}, {0604, 0644}};
    for (const row& w : rows) {
        SCOPED_TRACE("mode " + std::to_string(w.mode));
        temp_dir d;
        const std::string file = d / "RAST.DAT";
        const auto old = base_file();
        write_bytes(file, old);
        // nobody's file in root's group, in nobody's directory: nobody may
        // not give a new file root's group, so the file is rewritten in
        // place and its backup is a copy.
        ASSERT_EQ(::chown(d.path().c_str(), testsupport::nobody, testsupport::nobody), 0);
        ASSERT_EQ(::chown(file.c_str(), testsupport::nobody, 0), 0);
        ASSERT_EQ(::chmod(file.c_str(), w.mode), 0);
        auto edited = old;
        edited[0] ^= 1;
        const auto res = testsupport::run_forked([&] {
            if (!testsupport::become_user())
                ::_exit(120);
            const safeio::SaveReport r = safeio::replace_file(file, edited, std::span<const uint8_t>(old));
            std::fputs(r.ok && r.in_place && r.backup == safeio::SaveReport::Backup::made ? "ok" : r.error.c_str(), stdout);
        });
        EXPECT_EQ(res.out, "ok");
        const struct stat bak = testsupport::stat_of(d / "RAST.DAT.bak");
        EXPECT_EQ(bak.st_gid, testsupport::nobody);
        EXPECT_EQ(bak.st_mode & 0777, w.want);
        EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), old);
    }
}

}  // namespace
