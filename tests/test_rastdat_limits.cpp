// SPDX-License-Identifier: MIT
// rastdat against large files, little memory and signals: what it reads is
// bounded, running out of memory is one line and status 2 with the data
// file as it was, and a save cut short by a signal leaves no temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "datafile/format.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using testsupport::list_dir;
using testsupport::read_bytes;
using testsupport::sanitized;
using testsupport::temp_dir;
using testsupport::write_bytes;

constexpr std::size_t mib = std::size_t{1} << 20;

// A data file with `extra` bytes after its trailer.
std::vector<uint8_t> large_file(std::size_t extra)
{
    auto bytes = *rastgen::variant("sound", 5);
    bytes.resize(bytes.size() + extra, 0x5a);
    return bytes;
}

// rastdat with `args` in `dir`, its address space limited to `as_limit` bytes.
testsupport::run_result rastdat_limited(const std::string& dir, std::size_t as_limit, std::vector<std::string> args)
{
    return testsupport::run_forked([&] {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(120);
        const rlimit lim{as_limit, as_limit};
        if (::setrlimit(RLIMIT_AS, &lim) != 0)
            ::_exit(121);
        std::vector<char*> argv{const_cast<char*>("rastdat")};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(RASTDAT_BIN, argv.data());
        ::_exit(127);
    }, std::chrono::seconds(60));
}

// With room for about twice the file, every command works (each once needed
// up to eight times the file), apply in a quarter more than the file (once
// twice) and merge, which holds BASE's and THEIRS' tails as diff holds both
// files, in two and a half (once four times); with less room than the
// file, each says so in one line, status 2, and leaves the file and its
// directory as they were.
TEST(RastdatMemory, CommandsFitInTheFileSizeOrRefuseInOneLine)
{
    if (sanitized)
        GTEST_SKIP() << "an address-space limit means nothing under AddressSanitizer's shadow memory";
    temp_dir d;
    const auto file = large_file(16 * mib);
    const auto other = large_file(16 * mib + 1);
    write_bytes(d / "RAST.DAT", file);
    write_bytes(d / "other.dat", other);
    write_bytes(d / "base.dat", file);
    auto theirs = file;
    theirs[a1_len + 1] ^= 1;  // american 1's first letter
    write_bytes(d / "theirs.dat", theirs);
    ASSERT_EQ(testsupport::run_binary(RASTDAT_BIN, d.path().string(),
                                      {"diff", "--patch", "base.dat", "theirs.dat", "-o", "mod.json"}).status, 1);
    struct row {
        std::vector<std::string> args;
        double room;          // in files,
        std::size_t beside = 32 * mib;  // and beside them
    };
    const std::vector<row> commands = {
        {{"show", "RAST.DAT"}, 2},
        {{"check", "RAST.DAT"}, 2},
        {{"export", "RAST.DAT", "-o", "out.json"}, 2},
        {{"export", "--format", "csv", "RAST.DAT", "-o", "out.csv"}, 2},
        {{"diff", "RAST.DAT", "other.dat"}, 3},  // diff holds both files
        {{"set", "RAST.DAT", "american:1", "name=ROOMY"}, 2},
        {{"apply", "mod.json", "RAST.DAT"}, 1.25, 8 * mib},
        {{"merge", "base.dat", "RAST.DAT", "theirs.dat"}, 2.5, 12 * mib},
    };
    for (const auto& [args, files, beside] : commands) {
        std::string what;
        for (const auto& a : args)
            what += a + " ";
        SCOPED_TRACE(what);
        write_bytes(d / "RAST.DAT", file);
        const auto room = static_cast<std::size_t>(files * static_cast<double>(file.size())) + beside;
        const auto ok = rastdat_limited(d.path(), room, args);
        EXPECT_TRUE(ok.status == 0 || (args[0] == "diff" && ok.status == 1)) << ok.status << " " << ok.err;
        ::unlink((d / "out.json").c_str());
        ::unlink((d / "out.csv").c_str());
        ::unlink((d / "RAST.DAT.bak").c_str());

        write_bytes(d / "RAST.DAT", file);
        const auto before = list_dir(d.path());
        const auto short_of = rastdat_limited(d.path(), file.size() / 2 + 8 * mib, args);
        EXPECT_EQ(short_of.status, 2);
        EXPECT_EQ(short_of.err, "rastdat: out of memory\n");
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), file);
        EXPECT_EQ(list_dir(d.path()), before);
    }
}

// Standard input that never ends, under a memory limit: one line, status 2,
// the data file and its directory as they were (it once aborted).
TEST(RastdatMemory, EndlessStandardInputIsOneLine)
{
    if (sanitized)
        GTEST_SKIP() << "an address-space limit means nothing under AddressSanitizer's shadow memory";
    temp_dir d;
    const auto file = large_file(0);
    write_bytes(d / "RAST.DAT", file);
    const std::string limited = "(ulimit -v 262144; exec '" + std::string(RASTDAT_BIN) + "' ";
    for (const std::string& command : {"yes | " + limited + "import -)", "cat /dev/zero | " + limited + "import -)",
                                       "cat /dev/zero | " + limited + "apply -)",
                                       "cat /dev/zero | " + limited + "show -)"}) {
        SCOPED_TRACE(command);
        const auto res = testsupport::run_binary("/bin/bash", d.path(), {"-c", command}, std::chrono::seconds(60));
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.err, "rastdat: out of memory\n");
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), file);
        EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
    }
}

// Standard input past the input limit, in an address space of one and a
// half times the limit: the limit's line, not out of memory, so the stream
// is held once as it is read, not in a buffer that doubles.
TEST(RastdatMemory, StandardInputPastTheLimitIsHeldOnce)
{
    if (sanitized)
        GTEST_SKIP() << "an address-space limit means nothing under AddressSanitizer's shadow memory";
    temp_dir d;
    write_bytes(d / "RAST.DAT", large_file(0));
    const std::string command = "head -c " + std::to_string(1025 * mib + 1) + " /dev/zero | (ulimit -v " +
                                std::to_string(1537 * mib / 1024) + "; exec '" + RASTDAT_BIN + "' import -)";
    const auto res = testsupport::run_binary("/bin/bash", d.path(), {"-c", command}, std::chrono::seconds(60));
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.err, "rastdat: standard input: cannot read: larger than the 1025 MiB that rastdat reads\n");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), large_file(0));
}

// Past the documented limits (a data file of 512 MiB, an input of 1 GiB and
// 1 MiB): one line, status 2, refused by the file's size before a byte is
// read, so also in an address space far smaller than the file (it once read
// the whole input first, and said "out of memory" there). Sparse files:
// nothing is written to disk.
TEST(RastdatMemory, WhatIsReadIsBounded)
{
    temp_dir d;
    write_bytes(d / "RAST.DAT", large_file(0));
    struct row {
        const char* what;
        std::vector<std::string> args;
        std::string huge;  // the sparse file
        std::size_t size;
        bool as_stdin;  // given as standard input (`< file`), not by name
        std::string err;
    };
    const row rows[] = {
        {"a data file", {"show", "big.dat"}, "big.dat", 512 * mib + 1, false,
         "rastdat: big.dat: cannot read: larger than the 512 MiB that rastdat reads\n"},
        {"an import", {"import", "big.json"}, "big.json", 1025 * mib + 1, false,
         "rastdat: big.json: cannot read: larger than the 1025 MiB that rastdat reads\n"},
        {"an import from standard input", {"import", "-"}, "big.json", 1025 * mib + 1, true,
         "rastdat: standard input: cannot read: larger than the 1025 MiB that rastdat reads\n"},
        {"a data file from standard input", {"show", "-"}, "big.dat", 512 * mib + 1, true,
         "rastdat: standard input: cannot read: larger than the 512 MiB that rastdat reads\n"},
        // apply looks at what its last argument holds, to tell a data file
        // from a patch: within the same limit.
        {"a data file after a patch", {"apply", "mod.json", "big.dat"}, "big.dat", 512 * mib + 1, false,
         "rastdat: big.dat: cannot read: larger than the 512 MiB that rastdat reads\n"},
    };
    const std::string patch = R"({"format": "rastdat-patch", "version": 1, "records": [{"side": "american",)"
                              R"( "position": 1, "name": "ANY", "changes": {"name": {"old": "ANY", "new": "OTHER"}}}]})";
    write_bytes(d / "mod.json", std::vector<uint8_t>(patch.begin(), patch.end()));
    // About 390 MiB: far less than any of the files.
    const rlimit small{400000 * 1024, 400000 * 1024};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const int fd = ::open((d / r.huge).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(r.size)), 0);
        ::close(fd);
        const std::string huge = d / r.huge;
        const auto res = testsupport::run_forked([&] {
            if (::chdir(d.path().c_str()) != 0)
                ::_exit(120);
            // An address-space limit means nothing under AddressSanitizer's shadow memory.
            if (!sanitized && ::setrlimit(RLIMIT_AS, &small) != 0)
                ::_exit(121);
            if (r.as_stdin) {
                const int in = ::open(huge.c_str(), O_RDONLY);
                if (in < 0 || ::dup2(in, 0) != 0)
                    ::_exit(122);
            }
            std::vector<char*> argv{const_cast<char*>("rastdat")};
            for (const auto& a : r.args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(RASTDAT_BIN, argv.data());
            ::_exit(127);
        }, std::chrono::seconds(60));
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.err, r.err);
        ::unlink((d / r.huge).c_str());
    }
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), large_file(0));
}

// A save under way when a signal that ends the program comes (SIGTERM,
// SIGHUP, Ctrl-C, and the others of the one list, which once left the
// temporary file): rastdat ends by the signal, the data file as it was, no
// temporary file left. The save is held at its lock (taken here) so that
// the signal comes while the temporary file is there.
TEST(RastdatSignals, ASaveCutShortLeavesNoTemporaryFile)
{
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM, SIGPIPE, SIGRTMIN + 2}) {
        SCOPED_TRACE(strsignal(sig));
        temp_dir d;
        const auto file = large_file(0);
        write_bytes(d / "RAST.DAT", file);
        const int held = ::open((d / "RAST.DAT").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execl(RASTDAT_BIN, "rastdat", "set", (d / "RAST.DAT").c_str(), "american:1", "name=CUT", nullptr);
            ::_exit(127);
        }
        // Wait for the temporary file (the save waits up to 5 s for the lock).
        bool staged = false;
        for (int k = 0; k < 400 && !staged; ++k) {
            staged = list_dir(d.path()).size() > 1;
            if (!staged)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(staged);
        ::kill(pid, sig);
        int ws = 0;
        ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
        ::close(held);
        EXPECT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << ws;
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), file);
        EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
    }
}

// An import that replaces the bytes after the trailer still knows what the
// file held when it was read: the save lands, the old file is the backup.
TEST(RastdatTail, AnImportThatChangesTheTailSaves)
{
    temp_dir d;
    const auto file = large_file(100);
    write_bytes(d / "RAST.DAT", file);
    const auto exported = testsupport::run_binary(RASTDAT_BIN, d.path(), {"export"});
    ASSERT_EQ(exported.status, 0);
    std::string json = exported.out;
    const auto at = json.find("\"tail\": \"");
    ASSERT_NE(at, std::string::npos);
    json.replace(at + 9, 2, "00");  // the first tail byte, 0x5a, becomes 0
    write_bytes(d / "new.json", std::vector<uint8_t>(json.begin(), json.end()));
    const auto res = testsupport::run_binary(RASTDAT_BIN, d.path(), {"import", "new.json"});
    EXPECT_EQ(res.status, 0) << res.err;
    auto want = file;
    want[file.size() - 100] = 0;
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), file);
}

}  // namespace
