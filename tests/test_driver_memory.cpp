// SPDX-License-Identifier: MIT
// The editor's save at END of a large file under an address-space limit:
// it needs no copy of the file's bytes, and when memory runs out all the
// same the edits are kept and nothing is left half done.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "core/records.h"
#include "datafile/rastfile.h"
#include "rastedit/driver.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

// Allocations left before one fails: operator new below throws once when
// it reaches 0; below 0 (as everywhere but the test that sets it) nothing
// fails.
std::atomic<long> allocations_left{-1};

}  // namespace

void* operator new(std::size_t n)
{
    if (allocations_left.load(std::memory_order_relaxed) >= 0 && allocations_left.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

// Not inlined: the compiler would see free() given what operator new gave.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using testsupport::list_dir;
using testsupport::read_bytes;
using testsupport::sanitized;
using testsupport::temp_dir;
using testsupport::write_bytes;

// The address space this process has mapped now, from /proc/self/statm.
std::size_t mapped_now()
{
    const std::string statm = testsupport::read_text("/proc/self/statm");
    return std::stoul(statm) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(SaveMemory, EndSavesALargeFileWithoutACopyOrKeepsTheEdits)
{
    if (sanitized)
        GTEST_SKIP() << "an address-space limit means nothing under AddressSanitizer's shadow memory";
    constexpr std::size_t extra = std::size_t{32} << 20;
    struct row {
        const char* what;
        std::size_t room;  // address space left to the save
        bool must_land;
    };
    // With 16 MiB to spare the save lands (it once needed four times the
    // file); with none it may run out, and then keeps the edits.
    const row rows[] = {{"16 MiB to spare", std::size_t{16} << 20, true}, {"nothing to spare", 0, false}};
    for (const row& w : rows) {
        SCOPED_TRACE(w.what);
        temp_dir d;
        auto file = *rastgen::variant("sound", 9);
        file.resize(file.size() + extra, 0x33);
        write_bytes(d / "RAST.DAT", file);
        const auto res = testsupport::run_forked(
            [&] {
                if (::chdir(d.path().c_str()) != 0)
                    ::_exit(120);
                rastin();
                sys[0].hw = {'R', 'O', 'O', 'M', 'Y'};
                const std::size_t limit = mapped_now() + w.room;
                const rlimit lim{limit, limit};
                if (::setrlimit(RLIMIT_AS, &lim) != 0)
                    ::_exit(121);
                rastout();
            },
            std::chrono::seconds(60));
        // Never an abort: saved, or not saved with the edits kept.
        ASSERT_TRUE(res.status == 0 || res.status == 1) << res.status << " " << res.err;
        EXPECT_TRUE(res.status == 0 || !w.must_land) << res.err;
        const auto now = read_bytes(d / "RAST.DAT");
        if (res.status == 0) {
            EXPECT_EQ(res.err, "");
            EXPECT_TRUE(now != file);
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
        } else {
            EXPECT_EQ(res.err, "rastedit: cannot save RAST.DAT: out of memory; RAST.DAT is unchanged, the edits are "
                               "in RAST.DAT.save\n");
            EXPECT_TRUE(now == file);
            EXPECT_TRUE(read_bytes(d / "RAST.DAT.save") != file);
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.save"}));
        }
    }
}

// Each allocation of the save in turn fails: whichever it is, END either
// saves or says so with the file as it was and the edits in the recovery
// file, and leaves nothing else behind.
TEST(SaveMemory, WhicheverAllocationFailsTheEditsAreKept)
{
    temp_dir d;
    auto file = *rastgen::variant("sound", 9);
    file.resize(file.size() + (std::size_t{1} << 20), 0x33);
    const auto end_after_edit = [&](long fail_at) {
        write_bytes(d / "RAST.DAT", file);
        for (const char* aside : {"RAST.DAT.bak", "RAST.DAT.save"})
            ::unlink((d / aside).c_str());
        return testsupport::run_forked([&] {
            if (::chdir(d.path().c_str()) != 0)
                ::_exit(120);
            rastin();
            sys[0].hw = {'R', 'O', 'O', 'M', 'Y'};
            allocations_left = fail_at;
            rastout();
            if (allocations_left >= 0)
                std::fputs("no allocation failed", stdout);
        });
    };
    const auto whole = end_after_edit(-1);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto edited = read_bytes(d / "RAST.DAT");
    ASSERT_TRUE(edited != file);
    int failed = 0;
    for (long k = 0; k < 10000; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        const auto res = end_after_edit(k);
        if (res.out == "no allocation failed") {
            EXPECT_EQ(res.status, 0) << res.err;
            EXPECT_EQ(read_bytes(d / "RAST.DAT"), edited);
            break;
        }
        ASSERT_TRUE(res.status == 0 || res.status == 1) << res.status << " " << res.err;
        if (res.status == 0) {
            EXPECT_EQ(read_bytes(d / "RAST.DAT"), edited);
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
        } else {
            ++failed;
            EXPECT_EQ(res.err, "rastedit: cannot save RAST.DAT: out of memory; RAST.DAT is unchanged, the edits are "
                               "in RAST.DAT.save\n");
            EXPECT_EQ(read_bytes(d / "RAST.DAT"), file);
            EXPECT_EQ(read_bytes(d / "RAST.DAT.save"), edited);
            EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.save"}));
        }
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
