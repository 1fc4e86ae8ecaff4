// SPDX-License-Identifier: MIT
// Loading RAST.DAT: files cut at every length, a clean state on every load,
// the kinds of file the loader refuses, and its error path through the real binary.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "datafile/rastfile.h"
#include "datafile/safe_file.h"
#include "rastedit/driver.h"

#include "tests/datafile_support.h"

namespace {

using namespace datafile_tests;

using testsupport::read_bytes;
using testsupport::temp_dir;

// The offsets of each record's L byte and of its end in a file image.
std::vector<std::pair<std::size_t, std::size_t>> record_spans(const file_image& img)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t at = a1_len;
    for (std::size_t i = 0; i < 42; ++i) {
        if (i == 21)
            at += a2_len;
        const std::size_t end =
            at + 1 + img.recs[i].name.size() + static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]);
        spans.emplace_back(at, end);
        at = end;
    }
    return spans;
}

// A file cut at every length: it loads, the records before the cut are whole,
// those beyond are empty (the repairs apply by their rules), and the next
// save writes a file of full length that loads to the same state.
TEST(DatafileShortFiles, CutAtEveryLength)
{
    for (auto var : {"sound", "boosters"}) {
        const auto full = *rastgen::variant(var, 5);
        decode(full);
        const state whole = snapshot();
        const file_image img = rastgen::realistic(5);
        const auto spans = record_spans(img);
        for (std::size_t n = 0; n <= full.size(); ++n) {
            SCOPED_TRACE(std::string(var) + " cut at " + std::to_string(n));
            decode(std::span(full).first(n));
            expect_invariants();
            const state got = snapshot();
            if (std::string(var) == "sound") {
                for (std::size_t i = 0; i < 42; ++i) {
                    if (spans[i].second <= n) {
                        ASSERT_EQ(got.names[i], whole.names[i]) << i;
                        ASSERT_EQ(got.parms[i], whole.parms[i]) << i;
                    } else if (spans[i].first >= n) {
                        ASSERT_EQ(got.names[i], ft == 1 && i == 10 ? "APOLLO" : "") << i;
                        ASSERT_EQ(got.parms[i], (std::array<uint8_t, 42>{})) << i;
                    }
                }
            }
            const auto b1 = encode();
            ASSERT_EQ(b1.size(), saved_length());
            ASSERT_GE(b1.size(), 2129u);
            const state saved = snapshot();
            decode(b1);
            ASSERT_EQ(snapshot(), saved);
            ASSERT_EQ(encode(), b1);
        }
    }
}

// A look-ahead that reaches the end of the file reads 255, as a stdio stream
// would, and the step back then lands one byte before the letter.
TEST(DatafileShortFiles, LookAheadAtTheEnd)
{
    file_image img = rastgen::realistic(6);
    rastgen::set_sound_name(img.recs[2], "J");
    const auto full = img.bytes();
    const std::size_t at = record_spans(img)[2].first;
    struct row {
        std::size_t keep;  // bytes of record 2 left in the file
        const char* name2;
        int8_t ft;
    };
    const row rows[] = {
        {1, "BOOSTERS", 1},  // L only
        {2, "BOOSTERS", 1},  // L and the letter
        {3, "J", 0},         // L, the letter and parms[0] = 238
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("keep " + std::to_string(r.keep));
        decode(std::span(full).first(at + r.keep));
        EXPECT_EQ(ft, r.ft);
        EXPECT_EQ(name_of(sys[2]), r.name2);
        EXPECT_EQ(name_of(sys[10]), r.ft == 1 ? "APOLLO" : "");
        EXPECT_EQ(name_of(sys[3]), "");
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(name_of(sys[i]), name_of(img.recs[i]));
    }
}

TEST(DatafileShortFiles, EmptyFile)
{
    decode({});
    EXPECT_EQ(snapshot().names, (std::array<std::string, 42>{}));
    EXPECT_EQ(encode().size(), 2129u);
}

TEST(DatafileDecode, StartsFromACleanState)
{
    decode(*rastgen::variant("trailing", 2));
    decode(*rastgen::variant("boosters", 2));
    decode(std::vector<uint8_t>(10, 7));
    EXPECT_EQ(ft, 0);
    EXPECT_TRUE(tail.empty());
    for (const auto& s : sys)
        EXPECT_EQ(s, systems{});
    EXPECT_EQ(a1[9], 7);
    EXPECT_EQ(a1[10], 0);
    EXPECT_EQ(a2, (std::array<uint8_t, 250>{}));
}

TEST(DatafileReadFile, KindsOfFile)
{
    temp_dir d;
    const auto bytes = *rastgen::variant("sound", 1);
    testsupport::write_bytes(d / "plain", bytes);
    testsupport::write_bytes(d / "empty", {});
    ASSERT_EQ(::mkdir((d / "dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
    struct row {
        std::string path;
        bool ok;
        std::vector<uint8_t> got;
    };
    const row rows[] = {
        {d / "plain", true, bytes},
        {d / "empty", true, {}},
        {d / "missing", false, {}},
        {d / "dir", false, {}},
        {d / "fifo", false, {}},          // must not block waiting for a writer
        {"/proc/self/mem", false, {}},    // a regular file whose read fails (EIO)
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(!safeio::read_file(r.path.c_str(), out), r.ok);
        if (r.ok) {
            EXPECT_EQ(out, r.got);
        }
    }
}

// The loader's error path, through the real binary in a directory where
// RAST.DAT cannot be loaded: the loader's message exactly as it always was,
// and when the file is there but cannot be read, the system's reason on a
// line of its own. As root the cases of permissions run as nobody.
TEST(DatafileRastin, CannotOpenEndsWith255)
{
    struct row {
        const char* what;
        std::function<void(const temp_dir&)> make;
        std::vector<std::string> args;
        std::string reason;    // the second line's reason; empty: no second line
        bool as_user = false;  // run as nobody when root
        const char* cwd = "";  // where it runs, inside the directory
        bool delete_cwd = false;
        mode_t cwd_mode = 0;  // the mode the child gives its directory once in it
    };
    const row rows[] = {
        {"missing", [](const temp_dir&) {}, {}, ""},
        {"missing, with arguments", [](const temp_dir&) {}, {"RAST.DAT", "--help"}, ""},
        {"a directory", [](const temp_dir& d) { ::mkdir((d / "RAST.DAT").c_str(), 0755); }, {}, std::strerror(EISDIR)},
        {"a FIFO", [](const temp_dir& d) { ::mkfifo((d / "RAST.DAT").c_str(), 0644); }, {}, "not a regular file"},
        {"a read error", [](const temp_dir& d) { ::symlink("/proc/self/mem", (d / "RAST.DAT").c_str()); }, {},
         std::strerror(EIO)},
        {"a dangling symlink", [](const temp_dir& d) { ::symlink("nowhere", (d / "RAST.DAT").c_str()); }, {}, ""},
        {"mode 000",
         [](const temp_dir& d) {
             testsupport::write_bytes(d / "RAST.DAT", *rastgen::variant("sound", 1));
             ::chmod((d / "RAST.DAT").c_str(), 0);
         },
         {}, std::strerror(EACCES), true},
        {"a current directory without execute permission",
         [](const temp_dir& d) {
             ::mkdir((d / "sub").c_str(), 0755);
             testsupport::write_bytes(d / "sub/RAST.DAT", *rastgen::variant("sound", 1));
         },
         {}, std::strerror(EACCES), true, "sub", false, 0644},
        {"a deleted current directory", [](const temp_dir& d) { ::mkdir((d / "sub").c_str(), 0755); }, {},
         "the current directory has been deleted", false, "sub", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir d;
        ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
        r.make(d);
        const auto before = testsupport::list_dir(d.path());
        const std::string cwd = d / r.cwd;
        const auto res = testsupport::run_forked(
            [&] {
                // Opened before the child becomes nobody, who may not reach
                // the build tree (a checkout in root's home, mode 0700).
                const int exe = ::open(RASTEDIT_BIN, O_RDONLY | O_CLOEXEC);
                if (::chdir(cwd.c_str()) != 0)
                    ::_exit(120);
                if (r.delete_cwd && ::rmdir(cwd.c_str()) != 0)
                    ::_exit(122);
                if (r.cwd_mode != 0 && ::chmod(".", r.cwd_mode) != 0)
                    ::_exit(124);
                if (r.as_user && !testsupport::become_user())
                    ::_exit(123);
                std::vector<char*> argv{const_cast<char*>(RASTEDIT_BIN)};
                for (const auto& a : r.args)
                    argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                ::fexecve(exe, argv.data(), environ);
                ::_exit(121);
            },
            std::chrono::seconds(10));
        EXPECT_FALSE(res.timed_out);
        EXPECT_EQ(res.status, 255);
        EXPECT_EQ(res.err, "FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY " +
                               (r.reason.empty() ? "" : "\nrastedit: RAST.DAT: " + r.reason + "\n"));
        EXPECT_EQ(res.out, "");
        if (r.cwd_mode != 0)
            ::chmod(cwd.c_str(), 0755);
        EXPECT_EQ(testsupport::list_dir(d.path()), r.delete_cwd ? std::set<std::string>{} : before);
    }
}

TEST(DatafileRastin, LoadsFromTheCurrentDirectory)
{
    temp_dir d;
    const auto bytes = *rastgen::variant("boosters", 3);
    testsupport::write_bytes(d / "RAST.DAT", bytes);
    const auto res = testsupport::run_forked([&] {
        if (::chdir(d.path().c_str()) != 0)
            ::_exit(3);
        rastin();
        ::_exit(ft == 1 && name_of(sys[10]) == "APOLLO" ? 0 : 4);
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), bytes);
}

}  // namespace
