// SPDX-License-Identifier: MIT
// What a save leaves behind when something comes between its steps: a
// directory renamed while the save runs, a signal just after the backup's
// hidden second name is made. Nothing but the file and its backup, ever.
//
// The moments are reached through the system calls themselves: this program
// defines rename, renameat, link and linkat over the kernel's, so a test can
// act at the very call (the save code is linked in, and takes these).
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "datafile/replace_file.h"
#include "datafile/safe_file.h"
#include "datafile/temp_file.h"

#include "tests/save_support.h"

namespace {

// What the calls below do before (rename) or after (link) the kernel's,
// when set: given the new name.
std::function<void(const char*)> before_rename;
std::function<void(const char*)> after_link;

int kernel_rename(int from_dir, const char* from, int to_dir, const char* to)
{
    return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, 0));
}

int kernel_link(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    return static_cast<int>(::syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

}  // namespace

extern "C" {

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept
{
    if (before_rename)
        std::exchange(before_rename, nullptr)(to);
    return kernel_rename(from_dir, from, to_dir, to);
}

int rename(const char* from, const char* to) noexcept { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept
{
    const int r = kernel_link(from_dir, from, to_dir, to, flags);
    if (r == 0 && after_link)
        after_link(to);
    return r;
}

int link(const char* from, const char* to) noexcept { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

}  // extern "C"

namespace {

using namespace save_tests;

// The directory is renamed just before the new file is given its name: the
// save lands in the directory it read, under its new name, and leaves no
// temporary file and no hidden name there (they were once removed by their
// old paths, which no longer led anywhere).
TEST(SaveLeftovers, ADirectoryRenamedDuringASaveKeepsNothingBehind)
{
    temp_dir d;
    ASSERT_EQ(::mkdir((d / "game").c_str(), 0755), 0);
    write_bytes(d / "game/RAST.DAT", old_file());
    const std::string from = d / "game", to = d / "moved";
    before_rename = [&](const char*) { ASSERT_EQ(kernel_rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()), 0); };
    const safeio::SaveReport r = safeio::replace_file(from + "/RAST.DAT", safeio::pieces{edited_file()}, safeio::pieces{old_file()});
    before_rename = nullptr;
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"moved"}));
    EXPECT_EQ(list_dir(to), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
    EXPECT_EQ(read_bytes(to + "/RAST.DAT"), edited_file());
    EXPECT_EQ(read_bytes(to + "/RAST.DAT.bak"), old_file());
}

// A signal that ends the program just after the old file got its hidden
// second name (the backup before it takes its name): the handler that
// removes the temporary files removes that name too. The file is as it was.
TEST(SaveLeftovers, ASignalJustAfterTheBackupsLinkLeavesNoHiddenName)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        temp_dir d;
        write_bytes(d / "RAST.DAT", old_file());
        const auto res = testsupport::run_forked([&] {
            safeio::remove_temp_files_on({sig});
            after_link = [sig](const char* name) {
                if (std::strstr(name, ".bak."))
                    ::raise(sig);
            };
            (void)safeio::replace_file(d / "RAST.DAT", safeio::pieces{edited_file()}, safeio::pieces{old_file()});
            ::_exit(0);
        });
        EXPECT_EQ(res.status, -sig);
        EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), old_file());
    }
}

}  // namespace
