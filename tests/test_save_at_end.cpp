// SPDX-License-Identifier: MIT
// END's save as root and as nobody, in directories and files of other
// owners and modes: nothing is lost, whatever the directory and owner; a
// file that cannot be replaced is rewritten in place.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <set>

#include "datafile/rastfile.h"
#include "rastedit/driver.h"

#include "tests/save_support.h"

namespace {

using namespace save_tests;

// One case of the table below. The fields up to meanwhile set the scene and the rest say what must
// be found afterwards. Their defaults describe a save that works by replacing the file: status 0,
// no message, a new inode, the old bytes in the backup; a row therefore names just what differs.
// The rows use designated initializers, so the fields cannot be reordered here without reordering
// them there.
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
    // Compared as an equality, so false is a claim too: the backup must then have an inode other
    // than the old file's. Not looked at when bak is Holds::nothing.
    bool bak_is_link = false;         // the backup is the old file itself (its inode)
    std::string recovery = "";        // the recovery file that holds the edits, if any
    std::set<std::string> extra = {}; // further names expected in the directory
};

// For each row the parent, as root, builds a fresh directory, and a forked child loads, edits and
// saves there as the row's user. The parent then compares exit status, messages, bytes, mode,
// owner, inode and the full list of names with the row.
TEST(SaveAtEnd, WhateverTheDirectoryAndOwnerNothingIsLost)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the cases of other owners need root (to own files) and nobody (to run as)";
    const uid_t root = 0, nobody = testsupport::nobody;
    const std::string denied = std::strerror(EACCES);
    const std::string changed = "it changed since it was read";
    // In a 01777 directory nobody may create names but not rename over root's file, while 0666
    // still allows writing, so RAST.DAT keeps its inode. In nobody's own directory a rename would
    // be allowed but would leave a file owned by nobody, so root's 0666 file is rewritten too, and
    // its 0644 file is refused with EACCES. In root's 0755 directory nobody can create no name at
    // all: the save still ends with status 0, and err reports the missing backup.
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
         .meanwhile = [](const std::string& d) { (void)safeio::save_atomically((d + "/RAST.DAT").c_str(), other_file()); },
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
                 // The copy is made while the old file still exists, so it has a different inode
                 // number. Once the rename has freed the old number, a file created by the save
                 // may be given it, which is why same_inode is nullopt. The chmod gives the copy
                 // the 0644 the row expects, whatever the umask.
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
                 // By default SIGXFSZ ends the process at the first write past the limit. Ignored,
                 // it lets that write fail with EFBIG, which the save can report.
                 std::signal(SIGXFSZ, SIG_IGN);
                 // 1024 bytes as both soft and hard limit, less than the edited file needs, so the
                 // save and the recovery file fail alike. It is set after rastin in the child, so
                 // the parent's own files are not limited.
                 const rlimit lim{1024, 1024};
                 ::setrlimit(RLIMIT_FSIZE, &lim);
             },
         .status = 1,
         .err = cannot_save(std::strerror(EFBIG), std::string("; RAST.DAT is unchanged, and the edits could not be kept in "
                                                              "RAST.DAT.save: ") + std::strerror(EFBIG)),
         .rast = Holds::old_bytes, .same_inode = true, .bak = Holds::nothing},
    };
    // A failing ASSERT ends the whole test and leaves the later rows unrun; a failing EXPECT lets
    // the loop go on.
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir top;  // open to nobody; the editor runs in top/game
        ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
        const std::string dir = top / "game";
        // The final owner and mode come from chown and chmod further down. A mode given to mkdir
        // is cut by the umask, which could take write bits from 01777.
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        const std::string path = dir + "/RAST.DAT";
        write_bytes(path, old_file());
        // The same number serves as user and group id, which is why st_gid is compared with
        // file_owner later on.
        ASSERT_EQ(::chown(path.c_str(), row.file_owner, row.file_owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.file_mode), 0);
        // Taken before anything else touches the file: its inode number is what both RAST.DAT and
        // the backup are compared with after the run.
        const struct stat was = testsupport::stat_of(path);
        row.before(dir);
        ASSERT_EQ(::chown(dir.c_str(), row.dir_owner, row.dir_owner), 0);
        ASSERT_EQ(::chmod(dir.c_str(), row.dir_mode), 0);
        // What a planted link's target holds before the run. In rows without a victim the name is
        // absent both now and at the end, so the last comparison holds there as well.
        const Bytes victim = read_bytes(dir + "/victim");

        // The fork keeps the change of user, the working directory, the size limit, the loaded
        // records and an exit from rastout out of the parent, so each row starts clean.
        const auto res = testsupport::run_forked([&] {
            // The user changes before chdir, so entering the directory is also checked against
            // that user's rights. 120 and 121 differ from the 0 and 1 the rows expect, so a failed
            // setup is not taken for a result of the save.
            if (row.as_nobody && !testsupport::become_user())
                ::_exit(120);
            if (::chdir(dir.c_str()) != 0)
                ::_exit(121);
            rastin();
            if (row.edit)
                edit_records();
            // This is the window between reading and saving. It runs as the child's user, which
            // matters for the link planted in the sticky directory: made by nobody, it may be
            // replaced by nobody, whereas one made by root in before could not be.
            row.meanwhile(dir);
            rastout();
        });

        EXPECT_EQ(res.status, row.status);
        // The whole of stderr is compared, so an extra warning or a repeated message fails the
        // row.
        EXPECT_EQ(res.err, row.err);
        EXPECT_EQ(res.out, "");
        // RAST.DAT: its bytes, and its mode and owner as they were.
        const struct stat now = testsupport::stat_of(path);
        // bytes_of gives null for Holds::nothing, and the else branch then requires the name to be
        // gone.
        if (const Bytes* want = bytes_of(row.rast)) {
            EXPECT_EQ(read_bytes(path), *want);
            // With Holds::other the file was put or changed there by meanwhile, so its mode, owner
            // and inode are not held against the row.
            if (row.rast != Holds::other) {
                // The type bits are part of the comparison: for 0640 the value must be exactly
                // S_IFREG | 0640, with no set-id or sticky bit added.
                EXPECT_EQ(now.st_mode, S_IFREG | row.file_mode);
                EXPECT_EQ(now.st_uid, row.file_owner);
                EXPECT_EQ(now.st_gid, row.file_owner);
                // This asks whether the optional has a value, not whether that value is true. The
                // default false is therefore checked and demands a new inode; nullopt skips the
                // check.
                if (row.same_inode) {
                    EXPECT_EQ(now.st_ino == was.st_ino, *row.same_inode);
                }
            }
        } else {
            // An existing file has nonzero type bits in st_mode, so 0 can only stand for a missing
            // one.
            EXPECT_EQ(now.st_mode, 0u) << "RAST.DAT is back";
        }
        // The backup: the old bytes, never half-written, the old file itself
        // where RAST.DAT was replaced by rename, else a copy.
        std::set<std::string> files = row.extra;
        // The set collects every name the row allows. It is compared with the whole directory, so
        // a name that is missing and one left over both fail.
        if (row.rast != Holds::nothing)
            files.insert("RAST.DAT");
        // With Holds::nothing the name is not added, so a backup that was made anyway shows up in
        // the comparison of the listing.
        if (const Bytes* want = bytes_of(row.bak)) {
            files.insert("RAST.DAT.bak");
            const struct stat bak = testsupport::stat_of(dir + "/RAST.DAT.bak");
            EXPECT_TRUE(S_ISREG(bak.st_mode));
            EXPECT_EQ(read_bytes(dir + "/RAST.DAT.bak"), *want);
            // A file rewritten in place must have a copy as its backup: a hard link would share
            // the inode, and the edits would overwrite the old bytes in the backup too.
            EXPECT_EQ(bak.st_ino == was.st_ino, row.bak_is_link);
            // A link has the old file's owner because it is the same file. A copy is created by
            // the running user, so its owner is not compared.
            if (row.bak_is_link) {
                EXPECT_EQ(bak.st_uid, row.file_owner);
            }
        }
        // The recovery file must hold the complete edited image. Where RAST.DAT.save was already
        // taken, the row expects RAST.DAT.save.1 here and lists the earlier file in extra.
        if (!row.recovery.empty()) {
            files.insert(row.recovery);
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
    // Two directories on two file systems: mnt will be full, while game still has room for the
    // recovery file and belongs to nobody.
    const std::string mnt = top / "mnt", game = top / "game";
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(game.c_str(), 0755), 0);
    ASSERT_EQ(::chown(game.c_str(), testsupport::nobody, testsupport::nobody), 0);
    // Declared after top, so it is destroyed before top is.
    tiny_fs tiny(mnt);
    if (!tiny.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs: " << tiny.why();
    // Just under a page, so that ten more letters need a second one.
    rastgen::file_image img = rastgen::realistic(33);
    // Pads the image to 4090 bytes, 6 short of a 4096-byte page. The image must be shorter than
    // that, or the unsigned difference wraps, and must have no tail yet, since assign replaces it;
    // the assertion on the size checks the sum.
    img.tail.assign(4090 - img.bytes().size(), 0x5A);
    const Bytes old = img.bytes();
    ASSERT_EQ(old.size(), 4090u);
    // Written before fill(), while the file system still has a page to give it.
    write_bytes(mnt + "/RAST.DAT", old);
    ASSERT_EQ(::chmod((mnt + "/RAST.DAT").c_str(), 0666), 0);
    tiny.fill();
    ASSERT_EQ(::symlink("../mnt/RAST.DAT", (game + "/RAST.DAT").c_str()), 0);
    const struct stat was = testsupport::stat_of(mnt + "/RAST.DAT");
    // Listed after fill(), so whatever that left on the mount counts as expected.
    const auto on_mnt = list_dir(mnt);
    decode(old);
    for (auto& r : sys)
        if (r.hw[0] != 0 && r.hw[9] == 0) {
            // The loop takes the first used name with a zero at index 9 and gives it 14 letters.
            // Six bytes are left in the page, so the image must grow by at least 7 to need another
            // one; the assertion on edited.size() confirms that it does.
            r.hw = {'L', 'O', 'N', 'G', 'E', 'R', 'N', 'A', 'M', 'E', 'S', 'O', 'N', 'E'};
            break;
        }
    const Bytes edited = encode();
    ASSERT_GT(edited.size(), 4096u);

    // What replace_file says of it, then what the editor says.
    const auto call = testsupport::run_forked([&] {
        if (!testsupport::become_user() || ::chdir(game.c_str()) != 0)
            ::_exit(120);
        // The child's memory is lost to the parent, so the report travels as text on stdout. The
        // last argument is what RAST.DAT is expected to hold before the save.
        std::fputs(summary(safeio::replace_file("RAST.DAT", edited, std::span<const uint8_t>(old))).c_str(), stdout);
    });
    EXPECT_EQ(call.out, std::string("failed in place backup failed recovery RAST.DAT.save: ") + std::strerror(ENOSPC));
    EXPECT_EQ(read_bytes(game + "/RAST.DAT.save"), edited);
    // Frees the name for the second run. With it still taken, the editor would use
    // RAST.DAT.save.1, as in the table above, and its message would differ.
    ASSERT_EQ(::unlink((game + "/RAST.DAT.save").c_str()), 0);

    const auto res = testsupport::run_forked([&] {
        if (!testsupport::become_user() || ::chdir(game.c_str()) != 0)
            ::_exit(120);
        rastin();
        // rastin has recorded the old bytes as the file read; decoding the edited image afterwards
        // replaces the records, as if the user had made the change.
        decode(edited);
        rastout();
    });
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, cannot_save(std::strerror(ENOSPC), "; RAST.DAT is unchanged, the edits are in RAST.DAT.save"));
    EXPECT_EQ(read_bytes(mnt + "/RAST.DAT"), old);
    const struct stat now = testsupport::stat_of(mnt + "/RAST.DAT");
    // The same inode with the old bytes shows that the file was restored in place and not swapped
    // for another.
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode, S_IFREG | 0666);
    EXPECT_EQ(now.st_uid, 0u);
    EXPECT_EQ(list_dir(mnt), on_mnt);
    // No RAST.DAT.bak may appear beside the link either, since the backup failed.
    EXPECT_EQ(list_dir(game), (std::set<std::string>{"RAST.DAT", "RAST.DAT.save"}));
    EXPECT_EQ(read_bytes(game + "/RAST.DAT.save"), edited);
}

// Runs a program by its name on the PATH with its output captured.
testsupport::run_result run_tool(const std::vector<std::string>& args)
{
    // A successful exec never returns, so _exit(127), the shell's status for a command not found,
    // is reached only when the program cannot be started. Callers take any nonzero status as a
    // reason to skip or fall back.
    return testsupport::run_forked([&] {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer. The others point into the
        // strings of args, which the child has as its own copy until the exec.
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
    // A file can be bind mounted only on an existing file, so an empty one is made as the mount
    // point.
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
    // After the unmount RAST.DAT is the empty mount point again, so the result is read through
    // source, the file that was really written.
    EXPECT_EQ(read_bytes(source), edited_file());
    EXPECT_EQ(testsupport::stat_of(source).st_mode, S_IFREG | 0640);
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
        // 2 << 20 is 2097152 bytes, a sparse image of 2 MiB.
        ASSERT_EQ(::ftruncate(fd, 2 << 20), 0);
        ::close(fd);
    }
    const auto mkfs = run_tool({"mkfs.vfat", image});
    if (mkfs.status != 0)
        GTEST_SKIP() << "mkfs.vfat (dosfstools) did not run: status " << mkfs.status << " " << mkfs.err;
    ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
    const auto mounted = run_tool({"fusefat", "-o", "rw+", image, mnt});
    if (mounted.status != 0)
        GTEST_SKIP() << "fusefat did not mount the image: status " << mounted.status << " " << mounted.err;
    // A guard, so that the unmount also happens when a failing ASSERT returns early. It is
    // declared after d and so runs before d is destroyed, while the mount point still exists.
    struct unmount {
        std::string at;
        ~unmount()
        {
            // If fusermount is missing or refuses, the mount is detached lazily, which works even
            // while it is busy.
            if (run_tool({"fusermount", "-u", at}).status != 0)
                ::umount2(at.c_str(), MNT_DETACH);
        }
    } unmount_at_end{mnt};
    const std::string path = mnt + "/RAST.DAT";
    write_bytes(path, old_file());
    // Reads the file back first, so a mount that does not work is not blamed on the save.
    ASSERT_EQ(read_bytes(path), old_file());
    // The mode cannot be set here, so whatever the file system reports now is what must be
    // reported after the save.
    const mode_t mode = testsupport::stat_of(path).st_mode;

    const auto res = testsupport::run_forked([&] {
        if (::chdir(mnt.c_str()) != 0)
            ::_exit(120);
        rastin();
        edit_records();
        rastout();
    });
    EXPECT_EQ(res.status, 0);
    // The refused chmod and hard link must not surface as a warning: the save counts as a full
    // success.
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(read_bytes(path), edited_file());
    EXPECT_EQ(testsupport::stat_of(path).st_mode, mode);
    EXPECT_EQ(read_bytes(mnt + "/RAST.DAT.bak"), old_file());
    EXPECT_EQ(list_dir(mnt), (std::set<std::string>{"RAST.DAT", "RAST.DAT.bak"}));
}

}  // namespace
