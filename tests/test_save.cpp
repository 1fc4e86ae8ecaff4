// SPDX-License-Identifier: MIT
// Saving: save_atomically and rastout. The target holds either its
// old bytes or the new ones, whatever fails; no temporary file is left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/records.h"
#include "datafile/rastfile.h"
#include "rastedit/driver.h"
#include "datafile/safe_file.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using testsupport::list_dir;
using testsupport::read_bytes;
using testsupport::temp_dir;
using testsupport::write_bytes;

// Keeps the permission bits together with setuid, setgid and sticky, and drops the file type. If
// stat fails, the zeroed struct makes the result 0 besides the reported failure.
mode_t mode_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The seeds are fixed, so each call gives the same bytes and a test may call these again to
// compare.
std::vector<uint8_t> old_bytes() { return *rastgen::variant("sound", 1); }
std::vector<uint8_t> new_bytes() { return *rastgen::variant("longname", 2); }

// What rastout says when RAST.DAT is left unchanged and the recovery file
// could not be written either.
std::string failure_line(const char* reason, const char* recovery_reason)
{
    return std::string("rastedit: cannot save RAST.DAT: ") + reason +
           "; RAST.DAT is unchanged, and the edits could not be kept in RAST.DAT.save: " + recovery_reason + "\n";
}

// Puts the umask back when the test ends.
class umask_guard {
public:
    // umask returns the mask it replaces, which is what the destructor puts back. The mask belongs
    // to the whole process, so a test that left it changed would alter the modes of files made by
    // later tests.
    explicit umask_guard(mode_t m) : old_(::umask(m)) {}
    ~umask_guard() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(SaveAtomically, NewFileModeFollowsTheUmask)
{
    // The expected mode is 0666 without the bits of the mask: with 027 that gives 0640. A
    // temporary file made with a private mode must therefore be widened before it takes the final
    // name.
    const std::pair<mode_t, mode_t> rows[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
    for (auto [mask, want] : rows) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        temp_dir d;
        umask_guard g(mask);
        EXPECT_EQ(save_atomically((d / "RAST.DAT").c_str(), new_bytes()), std::nullopt);
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), new_bytes());
        EXPECT_EQ(mode_of(d / "RAST.DAT"), want);
        // The listing shows that no temporary file was left beside the target.
        EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
    }
}

TEST(SaveAtomically, KeepsThePermissionBits)
{
    // 02755 carries the setgid bit, which copying only the lower nine bits would lose.
    for (mode_t mode : {0600, 0640, 0644, 0444, 0755, 0660, 02755}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        temp_dir d;
        // This mask would take all group and other bits from a newly made file, so a mode such as
        // 0664 or 0755 survives only if the save sets it explicitly.
        umask_guard g(077);
        write_bytes(d / "RAST.DAT", old_bytes());
        // chmod is not subject to the umask, unlike the mode the file was created with.
        ASSERT_EQ(::chmod((d / "RAST.DAT").c_str(), mode), 0);
        EXPECT_EQ(save_atomically((d / "RAST.DAT").c_str(), new_bytes()), std::nullopt);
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
    // A link's text is resolved from the directory the link is in: real/link points to game.dat
    // and so means real/game.dat. A dangling link is followed too, and the save creates the file
    // it names.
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
        // Taken after the links are made, so a temporary file left in the top directory, or a link
        // that went missing, shows up in the later comparison.
        const auto top = list_dir(d.path());
        EXPECT_EQ(save_atomically((d / "RAST.DAT").c_str(), new_bytes()), std::nullopt);
        // Read by its real path, not through the link; otherwise a link that had been replaced by
        // a plain file would pass.
        EXPECT_EQ(read_bytes(d / r.target), new_bytes());
        if (r.target_exists) {
            EXPECT_EQ(mode_of(d / r.target), 0640u);
        }
        for (const auto& [link, to] : r.links) {
            // lstat looks at the link itself, where stat would follow it and report the file
            // behind it.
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
    // Two links that point at each other can never be resolved, which gives ELOOP.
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
        // save_atomically returns nothing on success and the system's reason as text on failure.
        EXPECT_EQ(save_atomically(r.path.c_str(), new_bytes()), std::optional<std::string>(r.reason));
        EXPECT_EQ(list_dir(d.path()), before);
        // A temporary file moved to a directory's name could end up inside it, so the directory is
        // checked as well.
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
    // Six children save 30 times each, so 180 saves compete for one name. Each child has an image
    // of its own, so a mixture of two would match none of them.
    for (uint64_t k = 0; k < 6; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child leaves by _exit, which runs no destructors and no exit handlers; the
            // parent's temp_dir and the test framework stay the parent's business.
            const auto bytes = *rastgen::variant("sound", 100 + k);
            for (int n = 0; n < 30; ++n)
                if (save_atomically((d / "RAST.DAT").c_str(), bytes))
                    ::_exit(1);
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    // All the children must have ended before the file and the listing are read; a save still
    // running could own a temporary file.
    for (pid_t pid : kids) {
        int ws = 0;
        ASSERT_EQ(::waitpid(pid, &ws, 0), pid);
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    }
    const auto got = read_bytes(d / "RAST.DAT");
    bool one_of = false;
    // Which child saves last is not fixed, so any of the six images will do.
    for (uint64_t k = 0; k < 6; ++k)
        one_of = one_of || got == *rastgen::variant("sound", 100 + k);
    EXPECT_TRUE(one_of);
    EXPECT_EQ(list_dir(d.path()), std::set<std::string>{"RAST.DAT"});
}

// A tmpfs of 12 KiB mounted on a fresh directory, unmounted at the end.
class tiny_fs {
public:
    // Mounting may fail even for root, for example in a container. The constructor only records
    // that, and the test asks mounted() and skips.
    explicit tiny_fs(const std::string& dir) : dir_(dir)
    {
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=12k,mode=0755") == 0;
        if (!mounted_)
            why_ = std::strerror(errno);
    }
    // A copy would unmount the same directory a second time.
    tiny_fs(const tiny_fs&) = delete;
    tiny_fs& operator=(const tiny_fs&) = delete;
    ~tiny_fs()
    {
        // MNT_DETACH takes the mount away even if something still uses it, so a busy file does not
        // leave it behind.
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

    // Writes a filler file until the file system is full.
    void fill()
    {
        const int fd = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Writes may be cut short near the end; the loop goes on as long as any byte is accepted,
        // so it stops only when there is no room for one more.
        const std::vector<uint8_t> chunk(512, 0xAA);
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
    }

private:
    std::string dir_;
    bool mounted_ = false;
    std::string why_;
};

TEST(SaveFaults, FullDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tiny tmpfs needs root";
    temp_dir d;
    ASSERT_EQ(::mkdir((d / "mnt").c_str(), 0755), 0);
    // Declared after the directory, so it is destroyed, and unmounted, before the directory is
    // cleaned up.
    tiny_fs tiny(d / "mnt");
    if (!tiny.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << tiny.why();
    const std::string path = d / "mnt/RAST.DAT";
    // The old file is written before the filler takes the remaining space; the new image then has
    // nowhere to go.
    write_bytes(path, old_bytes());
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    tiny.fill();
    // The listing includes the filler, so the later comparisons need no exception for it.
    const auto before = list_dir(d / "mnt");

    EXPECT_EQ(save_atomically(path.c_str(), new_bytes()), std::optional<std::string>(std::strerror(ENOSPC)));
    EXPECT_EQ(read_bytes(path), old_bytes());
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(list_dir(d / "mnt"), before);

    // rastout reports it once and ends with status 1; the recovery file
    // cannot be written either, and none is left.
    const auto res = testsupport::run_forked([&] {
        // Exit codes such as 3 are kept apart from rastout's 1, so a failed set-up is not mistaken
        // for a failed save.
        if (::chdir((d / "mnt").c_str()) != 0)
            ::_exit(3);
        // The child does by hand what rastin and an edit would do: the records hold the new image,
        // while the bytes noted as read are those on the disk. This is done in a forked child
        // because rastout ends the process on failure; the _exit(0) after it would show up as a
        // wrong status.
        decode(new_bytes());
        rast_file.head = old_bytes();  // as read: the old bytes, no tail
        tail_as_loaded = std::vector<uint8_t>{};
        rastout();
        ::_exit(0);
    });
    EXPECT_EQ(res.status, 1);
    // Both attempts hit the full disk: first the save itself, then the recovery file in the same
    // directory.
    EXPECT_EQ(res.err, failure_line(std::strerror(ENOSPC), std::strerror(ENOSPC)));
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(read_bytes(path), old_bytes());
    EXPECT_EQ(mode_of(path), 0640u);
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
    // For root's run, nobody falls under the "other" bits of 0755 and may not write; an ordinary
    // user owns the directory, so the owner's write bit has to go as well.
    ASSERT_EQ(::chmod(d.path().c_str(), root ? 0755 : 0555), 0);
    // Called only inside forked children, since a process that has given up root cannot take it
    // back. Exit code 5 says that this step failed, which the parent turns into a skip.
    auto as_user = [] {
        if (!testsupport::become_user())
            ::_exit(5);
    };
    const auto fn = testsupport::run_forked([&] {
        as_user();
        const auto why = save_atomically(path.c_str(), new_bytes());
        std::fputs(why ? why->c_str() : "saved", stdout);
    });
    if (fn.status == 5)
        GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(fn.status, 0);
    // The child prints the reason, as its return value cannot reach the parent in any other way.
    EXPECT_EQ(fn.out, std::strerror(EACCES));

    const auto res = testsupport::run_forked([&] {
        as_user();
        if (::chdir(d.path().c_str()) != 0)
            ::_exit(3);
        decode(new_bytes());
        // As in the full-disk test, the noted bytes match the file, so the run fails for want of
        // permission and not because the file seems changed.
        rast_file.head = old_bytes();  // as read: the old bytes, no tail
        tail_as_loaded = std::vector<uint8_t>{};
        rastout();
        ::_exit(0);
    });
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, failure_line(std::strerror(EACCES), std::strerror(EACCES)));
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(read_bytes(path), old_bytes());
    EXPECT_EQ(mode_of(path), file_mode);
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
        // A function rather than a value, because it computes the result through the global
        // records; it is called once the child is done.
        std::function<std::vector<uint8_t>()> want;
    };
    const auto sound = old_bytes();
    // An image that decoding and encoding does not reproduce byte for byte. It is rewritten
    // although nobody edits anything, and so it gets a backup like an edited file.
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
            // The order matters: rastin fills the records that the edit changes, and notes the
            // bytes that the later save expects to find on the disk.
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

namespace {

// ---- END's save as root and as nobody ----

using Bytes = std::vector<uint8_t>;

// What a file holds after the run.
enum class Holds { old_bytes, edited, other, nothing };

// One run of the editor: who runs it, who owns what, and what must be there afterwards. The
// defaults describe a save that works, with the edits in RAST.DAT and the old bytes in the backup,
// so rows name only what differs. Designated initializers must follow the order of these members.
struct EndRow {
    const char* what;
    bool as_nobody;       // run the child as nobody (it starts as root)
    uid_t dir_owner;      // the directory the editor runs in
    mode_t dir_mode;
    uid_t file_owner;     // RAST.DAT
    mode_t file_mode;
    bool edit = true;     // the run renames a record
    // Before the run, in the directory (as root).
    std::function<void(const std::string&)> before = [](const std::string&) {};
    // After rastin, in the child, as the user it runs as.
    std::function<void(const std::string&)> meanwhile = [](const std::string&) {};

    int status = 0;
    std::string err = "";             // all of stderr
    Holds rast = Holds::edited;       // RAST.DAT afterwards
    // Rewritten in place; nullopt: not checked (a file put there meanwhile
    // may get the old file's inode number).
    std::optional<bool> same_inode = false;
    Holds bak = Holds::old_bytes;     // RAST.DAT.bak afterwards
    bool bak_is_link = false;         // the backup is the old file itself (its inode)
    std::string recovery = "";        // the recovery file that holds the edits, if any
    std::set<std::string> extra = {}; // further names expected in the directory
};

// Built once and kept to the end of the program, so the reference, and spans made from it, stay
// valid.
const Bytes& old_file()
{
    static const Bytes b = rastgen::realistic(31).bytes();
    return b;
}

// A third content, different from the old and the edited file, which shows whether somebody else's
// bytes were kept.
const Bytes& other_file()
{
    static const Bytes b = rastgen::realistic(32).bytes();
    return b;
}

// Used both by the child that runs the editor and for the expected bytes, so the two cannot drift
// apart.
void edit_records() { sys[3].hw = {'R', 'E', 'N', 'A', 'M', 'E', 'D'}; }

// The first call decodes into the global records and so overwrites them; later calls return the
// stored bytes and leave the records alone. Making that first call between rastin and rastout in
// the same process would replace what rastin loaded.
const Bytes& edited_file()
{
    static const Bytes b = [] {
        decode(old_file());
        edit_records();
        return encode();
    }();
    return b;
}

// A null pointer means that the file should not exist; callers test for it before they compare
// contents.
const Bytes* bytes_of(Holds h)
{
    switch (h) {
    case Holds::old_bytes: return &old_file();
    case Holds::edited: return &edited_file();
    case Holds::other: return &other_file();
    case Holds::nothing: return nullptr;
    }
    return nullptr;
}

std::string cannot_save(const std::string& reason, const std::string& rest)
{
    return "rastedit: cannot save RAST.DAT: " + reason + rest + "\n";
}

// One line for what replace_file did.
std::string summary(const SaveReport& r)
{
    // Indexed by the value of SaveReport::Backup, so the words must stand in the order of its
    // enumerators.
    const char* backup[] = {"none", "made", "failed"};
    // Flags appear only when they are set, so an exact comparison also proves the others are not:
    // "ok in place backup made" rules out changed, damaged, a recovery file and an error.
    return std::string(r.ok ? "ok" : "failed") + (r.changed ? " changed" : "") + (r.in_place ? " in place" : "") +
           (r.damaged ? " damaged" : "") + " backup " + backup[static_cast<int>(r.backup)] +
           (r.recovery.empty() ? "" : " recovery " + r.recovery) + (r.error.empty() ? "" : ": " + r.error);
}

TEST(SaveAtEnd, WhateverTheDirectoryAndOwnerNothingIsLost)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the cases of other owners need root (to own files) and nobody (to run as)";
    const uid_t root = 0, nobody = testsupport::nobody;
    const std::string denied = std::strerror(EACCES);
    const std::string changed = "it changed since it was read";
    // Three outcomes recur. A replacement by rename gives RAST.DAT a new inode, and the old file
    // lives on as the backup. Where nobody may write the file but could not replace it with root
    // as owner, it is rewritten in place: same inode, and the backup is a copy. Where the file may
    // not be written, or differs from what was read, it is left alone and the edits go to a
    // recovery file, numbered if the name is taken.
    const EndRow rows[] = {
        {.what = "root, own file: replaced, the old file kept as a hard link",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0640,
         .bak_is_link = true},
        {.what = "root, nothing edited: rewritten, no backup",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0640,
         .edit = false, .rast = Holds::old_bytes, .bak = Holds::nothing},
        {.what = "root keeps root's rights: a 0444 file is replaced",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0444,
         .bak_is_link = true},
        {.what = "root, another user's 0600 file: replaced, owner kept",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = nobody, .file_mode = 0600,
         .bak_is_link = true},
        {.what = "nobody, own file: replaced, the old file kept as a hard link",
         .as_nobody = true, .dir_owner = nobody, .dir_mode = 0755, .file_owner = nobody, .file_mode = 0644,
         .bak_is_link = true},
        {.what = "nobody, sticky directory, root's 0666 file: rewritten in place, owner kept",
         .as_nobody = true, .dir_owner = root, .dir_mode = 01777, .file_owner = root, .file_mode = 0666,
         .same_inode = true},
        {.what = "nobody, own directory, root's 0666 file: rewritten in place, owner kept",
         .as_nobody = true, .dir_owner = nobody, .dir_mode = 0755, .file_owner = root, .file_mode = 0666,
         .same_inode = true},
        {.what = "nobody, root's directory, root's 0666 file: rewritten in place without recovery file or backup",
         .as_nobody = true, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0666,
         .err = "rastedit: cannot make the backup RAST.DAT.bak: " + denied + "; RAST.DAT is saved\n",
         .same_inode = true, .bak = Holds::nothing},
        {.what = "nobody, own directory, root's 0444 file: not replaced",
         .as_nobody = true, .dir_owner = nobody, .dir_mode = 0755, .file_owner = root, .file_mode = 0444,
         .status = 1, .err = cannot_save(denied, "; RAST.DAT is unchanged, the edits are in RAST.DAT.save"),
         .rast = Holds::old_bytes, .same_inode = true, .bak = Holds::nothing, .recovery = "RAST.DAT.save"},
        {.what = "nobody, own directory, root's 0644 file: not replaced",
         .as_nobody = true, .dir_owner = nobody, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .status = 1, .err = cannot_save(denied, "; RAST.DAT is unchanged, the edits are in RAST.DAT.save"),
         .rast = Holds::old_bytes, .same_inode = true, .bak = Holds::nothing, .recovery = "RAST.DAT.save"},
        {.what = "nobody, own 0444 file: not replaced",
         .as_nobody = true, .dir_owner = nobody, .dir_mode = 0755, .file_owner = nobody, .file_mode = 0444,
         .status = 1, .err = cannot_save(denied, "; RAST.DAT is unchanged, the edits are in RAST.DAT.save"),
         .rast = Holds::old_bytes, .same_inode = true, .bak = Holds::nothing, .recovery = "RAST.DAT.save"},
        {.what = "another save changed RAST.DAT meanwhile",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .meanwhile = [](const std::string& d) { (void)save_atomically((d + "/RAST.DAT").c_str(), other_file()); },
         .status = 1, .err = cannot_save(changed, "; RAST.DAT is left as it is, the edits are in RAST.DAT.save"),
         .rast = Holds::other, .bak = Holds::nothing, .recovery = "RAST.DAT.save"},
        {.what = "RAST.DAT changed in place meanwhile, a recovery file from an earlier run",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .before = [](const std::string& d) { write_bytes(d + "/RAST.DAT.save", {1, 2, 3}); },
         .meanwhile = [](const std::string& d) { write_bytes(d + "/RAST.DAT", other_file()); },
         .status = 1, .err = cannot_save(changed, "; RAST.DAT is left as it is, the edits are in RAST.DAT.save.1"),
         .rast = Holds::other, .same_inode = true, .bak = Holds::nothing, .recovery = "RAST.DAT.save.1",
         .extra = {"RAST.DAT.save"}},
        {.what = "RAST.DAT deleted meanwhile",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .meanwhile = [](const std::string& d) { ::unlink((d + "/RAST.DAT").c_str()); },
         .status = 1, .err = cannot_save(changed, "; RAST.DAT is left as it is, the edits are in RAST.DAT.save"),
         .rast = Holds::nothing, .bak = Holds::nothing, .recovery = "RAST.DAT.save"},
        {.what = "the same bytes restored from a copy meanwhile: no change",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .meanwhile =
             [](const std::string& d) {
                 // The copy is renamed over RAST.DAT, which gives it another inode with the same
                 // bytes. The save must go by content here and not take this for a change.
                 write_bytes(d + "/copy", old_file());
                 ::chmod((d + "/copy").c_str(), 0644);
                 ::rename((d + "/copy").c_str(), (d + "/RAST.DAT").c_str());
             },
         .same_inode = std::nullopt},
        {.what = "an older backup is replaced",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .before = [](const std::string& d) { write_bytes(d + "/RAST.DAT.bak", other_file()); },
         .bak_is_link = true},
        {.what = "a symlink planted at RAST.DAT.bak is replaced, not followed",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .before = [](const std::string& d) { ::symlink("victim", (d + "/RAST.DAT.bak").c_str()); write_bytes(d + "/victim", {7}); },
         .bak_is_link = true, .extra = {"victim"}},
        {.what = "a symlink planted at RAST.DAT.bak, sticky directory, in place: replaced, not followed",
         .as_nobody = true, .dir_owner = root, .dir_mode = 01777, .file_owner = root, .file_mode = 0666,
         .before = [](const std::string& d) { write_bytes(d + "/victim", {7}); },
         .meanwhile = [](const std::string& d) { ::symlink("victim", (d + "/RAST.DAT.bak").c_str()); },
         .same_inode = true, .extra = {"victim"}},
        {.what = "over the file-size limit: nothing written, the recovery file fails too",
         .as_nobody = false, .dir_owner = root, .dir_mode = 0755, .file_owner = root, .file_mode = 0644,
         .meanwhile =
             [](const std::string&) {
                 // By default this signal kills a process that writes past its file-size limit.
                 // Ignored, it lets the write fail with EFBIG, which the save can report.
                 std::signal(SIGXFSZ, SIG_IGN);
                 // 1024 bytes are fewer than the image needs, so RAST.DAT and the recovery file
                 // both fail. The limit is set in the child, after rastin, and ends with it.
                 const rlimit lim{1024, 1024};
                 ::setrlimit(RLIMIT_FSIZE, &lim);
             },
         .status = 1,
         .err = cannot_save(std::strerror(EFBIG), std::string("; RAST.DAT is unchanged, and the edits could not be kept in "
                                                              "RAST.DAT.save: ") + std::strerror(EFBIG)),
         .rast = Holds::old_bytes, .same_inode = true, .bak = Holds::nothing},
    };
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir top;  // open to nobody; the editor runs in top/game
        // The child may run as nobody, who needs to pass through this directory to reach the game
        // directory.
        ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
        const std::string dir = top / "game";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const std::string path = dir + "/RAST.DAT";
        write_bytes(path, old_file());
        ASSERT_EQ(::chown(path.c_str(), row.file_owner, row.file_owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.file_mode), 0);
        // Taken before the row's own set-up and the run, as the measure for inode comparisons
        // afterwards.
        const struct stat was = testsupport::stat_of(path);
        row.before(dir);
        // The directory gets its owner and mode last, when root has put all the files in place.
        ASSERT_EQ(::chown(dir.c_str(), row.dir_owner, row.dir_owner), 0);
        ASSERT_EQ(::chmod(dir.c_str(), row.dir_mode), 0);
        // Read in every row, so the comparison at the end needs no special case for rows without
        // such a file.
        const Bytes victim = read_bytes(dir + "/victim");

        const auto res = testsupport::run_forked([&] {
            // 120 and 121 are not the status of any row, so a failed set-up cannot pass for an
            // expected failure.
            if (row.as_nobody && !testsupport::become_user())
                ::_exit(120);
            if (::chdir(dir.c_str()) != 0)
                ::_exit(121);
            rastin();
            if (row.edit)
                edit_records();
            // Between reading and saving: this is the moment when another program could change the
            // file. Any earlier, and rastin would simply read the changed bytes.
            row.meanwhile(dir);
            rastout();
        });

        EXPECT_EQ(res.status, row.status);
        EXPECT_EQ(res.err, row.err);
        EXPECT_EQ(res.out, "");
        // RAST.DAT: its bytes, and its mode and owner as they were.
        const struct stat now = testsupport::stat_of(path);
        if (const Bytes* want = bytes_of(row.rast)) {
            EXPECT_EQ(read_bytes(path), *want);
            // A file that something else put there has its own mode and owner, so only its bytes
            // are checked.
            if (row.rast != Holds::other) {
                EXPECT_EQ(now.st_mode, S_IFREG | row.file_mode);
                EXPECT_EQ(now.st_uid, row.file_owner);
                // The set-up gave the file the same number as user and as group.
                EXPECT_EQ(now.st_gid, row.file_owner);
                // The option itself is tested here, not the bool inside it; the value false still
                // asks for a comparison, namely that the inode is a different one.
                if (row.same_inode) {
                    EXPECT_EQ(now.st_ino == was.st_ino, *row.same_inode);
                }
            }
        } else {
            // A missing file is reported with a mode of 0. A save that brought a deleted RAST.DAT
            // back would override someone's decision.
            EXPECT_EQ(now.st_mode, 0u) << "RAST.DAT is back";
        }
        // The backup: the old bytes, never half-written, the old file itself
        // where RAST.DAT was replaced by rename, else a copy.
        std::set<std::string> files = row.extra;
        if (row.rast != Holds::nothing)
            files.insert("RAST.DAT");
        if (const Bytes* want = bytes_of(row.bak)) {
            files.insert("RAST.DAT.bak");
            const struct stat bak = testsupport::stat_of(dir + "/RAST.DAT.bak");
            EXPECT_TRUE(S_ISREG(bak.st_mode));
            EXPECT_EQ(read_bytes(dir + "/RAST.DAT.bak"), *want);
            // Checked both ways: a replaced file must live on as the backup, and a backup beside a
            // file rewritten in place must not share its inode, or the rewrite would have changed
            // the backup too.
            EXPECT_EQ(bak.st_ino == was.st_ino, row.bak_is_link);
            if (row.bak_is_link) {
                // A hard link is the old file itself, so it keeps the old owner even when root did
                // the saving.
                EXPECT_EQ(bak.st_uid, row.file_owner);
            }
        }
        if (!row.recovery.empty()) {
            files.insert(row.recovery);
            // The recovery file must hold the complete edited image, ready to be used as a
            // RAST.DAT.
            EXPECT_EQ(read_bytes(dir + "/" + row.recovery), edited_file());
        }
        // Nothing else: no temporary file, no recovery file of a rewrite in
        // place that worked, and a planted symlink's target as it was.
        EXPECT_EQ(list_dir(dir), files);
        EXPECT_EQ(read_bytes(dir + "/victim"), victim);
    }
}

// A rewrite in place that fails midway: RAST.DAT (root's, 0666, on a full
// tmpfs in root's directory, reached through a symlink from nobody's
// directory) is too big to grow by a page. The recovery file is made first
// and stays; the old bytes are put back.
TEST(SaveAtEnd, RewriteInPlaceFailingMidwayKeepsTheRecoveryFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tiny tmpfs and running as nobody need root";
    temp_dir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string mnt = top / "mnt", game = top / "game";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(game.c_str(), 0755), 0);
    // nobody can make the recovery file here, beside the link, but can make no backup in root's
    // directory, beside the real file.
    ASSERT_EQ(::chown(game.c_str(), testsupport::nobody, testsupport::nobody), 0);
    tiny_fs tiny(mnt);
    if (!tiny.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << tiny.why();
    // Just under a page, so that ten more letters need a second one.
    rastgen::file_image img = rastgen::realistic(33);
    // The tail pads the image to 4090 bytes, six short of a page of 4096. The size without padding
    // must not exceed 4090, or the subtraction would wrap around; the assertion below also catches
    // a tail that was there before.
    img.tail.assign(4090 - img.bytes().size(), 0x5A);
    const Bytes old = img.bytes();
    ASSERT_EQ(old.size(), 4090u);
    write_bytes(mnt + "/RAST.DAT", old);
    // Written by root, opened to nobody by mode alone, so rewriting in place is the one way left
    // to save it.
    ASSERT_EQ(::chmod((mnt + "/RAST.DAT").c_str(), 0666), 0);
    // The file already has its page, and the filler takes the others. The new bytes fit up to 4096
    // and fail beyond, which is what makes the rewrite break off halfway.
    tiny.fill();
    // The path is relative to the link's own directory, so it leads from game to its neighbour
    // mnt.
    ASSERT_EQ(::symlink("../mnt/RAST.DAT", (game + "/RAST.DAT").c_str()), 0);
    const struct stat was = testsupport::stat_of(mnt + "/RAST.DAT");
    const auto on_mnt = list_dir(mnt);
    decode(old);
    for (auto& r : sys)
        if (r.hw[0] != 0 && r.hw[9] == 0) {
            // The chosen record has a first letter and no tenth, so its name has one to nine
            // letters, and this one has 14. The assertion below makes sure that the growth is
            // enough to pass 4096.
            r.hw = {'L', 'O', 'N', 'G', 'E', 'R', 'N', 'A', 'M', 'E', 'S', 'O', 'N', 'E'};
            break;
        }
    const Bytes edited = encode();
    ASSERT_GT(edited.size(), 4096u);

    // What replace_file says of it, then what the editor says.
    const auto call = testsupport::run_forked([&] {
        if (!testsupport::become_user() || ::chdir(game.c_str()) != 0)
            ::_exit(120);
        // Run in a child as nobody; the report is printed as one line, since the object itself
        // cannot cross over to the parent.
        std::fputs(summary(replace_file("RAST.DAT", edited, std::span<const uint8_t>(old))).c_str(), stdout);
    });
    // The backup fails because nobody may not write root's directory. The line lacks "damaged", so
    // the old bytes were put back, and the recovery file is named because it was kept.
    EXPECT_EQ(call.out, std::string("failed in place backup failed recovery RAST.DAT.save: ") + std::strerror(ENOSPC));
    EXPECT_EQ(read_bytes(game + "/RAST.DAT.save"), edited);
    // Otherwise the name would be taken and the second run would have to choose RAST.DAT.save.1.
    ASSERT_EQ(::unlink((game + "/RAST.DAT.save").c_str()), 0);

    const auto res = testsupport::run_forked([&] {
        if (!testsupport::become_user() || ::chdir(game.c_str()) != 0)
            ::_exit(120);
        rastin();
        // The edited image is decoded over the records that rastin loaded. The file still matches
        // what was read, so the run gets as far as writing.
        decode(edited);
        rastout();
    });
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, cannot_save(std::strerror(ENOSPC), "; RAST.DAT is unchanged, the edits are in RAST.DAT.save"));
    EXPECT_EQ(read_bytes(mnt + "/RAST.DAT"), old);
    const struct stat now = testsupport::stat_of(mnt + "/RAST.DAT");
    // The same inode, mode and owner show that the file was written back and not replaced.
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode, S_IFREG | 0666);
    EXPECT_EQ(now.st_uid, 0u);
    EXPECT_EQ(list_dir(mnt), on_mnt);
    EXPECT_EQ(list_dir(game), (std::set<std::string>{"RAST.DAT", "RAST.DAT.save"}));
    EXPECT_EQ(read_bytes(game + "/RAST.DAT.save"), edited);
}

// Runs a program by its name on the PATH with its output captured.
testsupport::run_result run_tool(const std::vector<std::string>& args)
{
    return testsupport::run_forked([&] {
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which live until exec replaces the child.
        // execvp wants non-const pointers but does not change the text.
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer. If it returns at all, the
        // program could not be started, and the child exits with 127 as a shell would.
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    });
}

// RAST.DAT where a rename over it is refused even to root: a file bind
// mounted on it (EBUSY). It is rewritten in place, and the backup is a copy.
TEST(SaveAtEnd, BindMountedFileIsRewrittenInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "bind mounts need root";
    temp_dir d;
    const std::string path = d / "RAST.DAT", source = d / "source";
    // An empty file to mount on, as a bind mount of a file needs an existing one.
    write_bytes(path, {});
    write_bytes(source, old_file());
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
    if (::mount(source.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind mount a file: " << std::strerror(errno);
    const auto res = testsupport::run_forked([&] {
        if (::chdir(d.path().c_str()) != 0)
            ::_exit(120);
        rastin();
        edit_records();
        rastout();
    });
    ::umount2(path.c_str(), MNT_DETACH);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    // The mount is gone by now and path shows the empty file underneath, so the result is read
    // from the source, whose contents were rewritten through the mount.
    EXPECT_EQ(read_bytes(source), edited_file());
    EXPECT_EQ(testsupport::stat_of(source).st_mode, S_IFREG | 0640);
    // The backup lies in the directory itself, not on the mounted file, so it is still there after
    // the unmount.
    EXPECT_EQ(read_bytes(d / "RAST.DAT.bak"), old_file());
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak", "source"}));
}

// A FAT file system through FUSE: no chmod (ENOSYS), no hard links. The
// save replaces RAST.DAT all the same, with a copy as the backup.
TEST(SaveAtEnd, FatThroughFuse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting through FUSE needs root here";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no usable /dev/fuse: " << std::strerror(errno);
    temp_dir d;
    const std::string image = d / "fat.img", mnt = d / "mnt";
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Two MiB, made by setting the length without writing any data.
        ASSERT_EQ(::ftruncate(fd, 2 << 20), 0);
        ::close(fd);
    }
    const auto mkfs = run_tool({"mkfs.vfat", image});
    // A tool that is not installed gives 127 and skips the test just as one that fails does.
    if (mkfs.status != 0)
        GTEST_SKIP() << "mkfs.vfat (dosfstools) did not run: status " << mkfs.status << " " << mkfs.err;
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    const auto mounted = run_tool({"fusefat", "-o", "rw+", image, mnt});
    if (mounted.status != 0)
        GTEST_SKIP() << "fusefat did not mount the image: status " << mounted.status << " " << mounted.err;
    // Unmounts on every way out of the test, including a failed ASSERT, which returns early.
    // Declared after the temp_dir, so it runs before the directory is removed.
    struct unmount {
        std::string at;
        ~unmount()
        {
            // Falls back to a forced, lazy unmount when fusermount is absent or refuses.
            if (run_tool({"fusermount", "-u", at}).status != 0)
                ::umount2(at.c_str(), MNT_DETACH);
        }
    } unmount_at_end{mnt};
    const std::string path = mnt + "/RAST.DAT";
    write_bytes(path, old_file());
    ASSERT_EQ(read_bytes(path), old_file());
    // FAT stores no Unix permissions, so the mode is whatever the mount shows. The test asks only
    // that it is the same afterwards.
    const mode_t mode = testsupport::stat_of(path).st_mode;

    const auto res = testsupport::run_forked([&] {
        if (::chdir(mnt.c_str()) != 0)
            ::_exit(120);
        rastin();
        edit_records();
        rastout();
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(read_bytes(path), edited_file());
    EXPECT_EQ(testsupport::stat_of(path).st_mode, mode);
    EXPECT_EQ(read_bytes(mnt + "/RAST.DAT.bak"), old_file());
    // No temporary file remains, even though neither chmod nor a hard link works here.
    EXPECT_EQ(list_dir(mnt), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
}

// ---- replace_file as a library call (the editor and rastdat) ----

TEST(ReplaceFile, ReportsWhatItDid)
{
    struct Row {
        const char* what;
        std::function<void(const temp_dir&)> make;
        bool expect_file;  // expected_old is old_file(); else nullopt
        ReplaceOptions options;
        Bytes bytes;  // the new bytes
        std::string summary;
        // The path is reported even where no backup was needed, as with the same bytes, so it says
        // where one would go and not that it exists.
        std::string backup_path;  // relative to the directory; empty: none tried
        Holds rast;
        Holds bak;
    };
    const auto plain = [](const temp_dir& d) { write_bytes(d / "RAST.DAT", old_file()); };
    ReplaceOptions no_backup;
    no_backup.backup_suffix = "";
    // Passing no expected bytes means that the caller believes there is no file yet. If one has
    // appeared, it is kept and reported as changed. In the symlink row bak is nothing because the
    // backup lies in real/, outside the listed directory; backup_path covers it.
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
        const auto before = list_dir(d.path());
        // The span only refers to the bytes; old_file() keeps them for the whole program, so it
        // stays valid during the call.
        const std::optional<std::span<const uint8_t>> expected =
            row.expect_file ? std::optional<std::span<const uint8_t>>(old_file()) : std::nullopt;
        const SaveReport r = replace_file(d / "RAST.DAT", row.bytes, expected, row.options);
        EXPECT_EQ(summary(r), row.summary);
        EXPECT_EQ(r.backup_path, row.backup_path.empty() ? "" : d / row.backup_path);
        EXPECT_EQ(read_bytes(d / "RAST.DAT"), *bytes_of(row.rast));
        // The backup is read only if one was made, because backup_path alone does not prove it.
        if (!row.backup_path.empty() && r.backup == SaveReport::Backup::made) {
            EXPECT_EQ(read_bytes(d / row.backup_path), old_file());
        }
        std::set<std::string> files = before;
        // In the new-file row the name was not in the first listing; elsewhere the insertion
        // changes nothing.
        files.insert("RAST.DAT");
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
    // In a sticky directory anyone may add files, but nobody may not rename over or remove a file
    // of root's. The recovery file and the backup can be made, while RAST.DAT itself can only be
    // rewritten.
    ASSERT_EQ(::chmod(d.path().c_str(), 01777), 0);
    write_bytes(d / "RAST.DAT", old_file());
    ASSERT_EQ(::chmod((d / "RAST.DAT").c_str(), 0666), 0);
    const auto res = testsupport::run_forked([&] {
        if (!testsupport::become_user())
            ::_exit(120);
        std::fputs(summary(replace_file(d / "RAST.DAT", edited_file(), std::span<const uint8_t>(old_file()))).c_str(),
                   stdout);
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "ok in place backup made");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), edited_file());
    EXPECT_EQ(testsupport::stat_of(d / "RAST.DAT").st_uid, 0u);
    // The copy was created by the process that ran as nobody and belongs to it, while RAST.DAT
    // still belongs to root.
    EXPECT_EQ(testsupport::stat_of(d / "RAST.DAT.bak").st_uid, testsupport::nobody);
    EXPECT_EQ(list_dir(d.path()), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
}

}  // namespace
