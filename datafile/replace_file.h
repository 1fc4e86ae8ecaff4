// SPDX-License-Identifier: MIT
#pragma once
// Replacing a file that was read: either the old or the new bytes whatever
// fails, never over what it did not read (the bytes and the save lock
// checked just before), the old file kept as a backup. As named states in
// replace_file.cpp. Nothing here knows a file format or a program: callers
// word the messages.
//
// Every path goes through resolve_path (resolve.h): a symlink that another
// user planted in a shared directory is never followed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "datafile/pieces.h"

namespace safeio {

struct ReplaceOptions {
    // Made beside the replaced file (the file a symlink points to), as
    // target + backup_suffix, holding the old bytes, when the new ones
    // differ. Empty: no backup.
    std::string backup_suffix = ".bak";
    // Where a rewrite in place first keeps the new bytes (write_recovery's
    // base); empty: path + ".save".
    std::string recovery;
    // How long a save waits for another save of the file to end (the save
    // lock) before it fails.
    std::chrono::milliseconds lock_wait{5000};
};

// What replace_file did.
struct SaveReport {
    bool ok = false;        // the file holds the new bytes
    // Refused because the file no longer held the bytes expected (changed,
    // replaced by other bytes, deleted, or created meanwhile). Nothing was
    // written; `error` says so.
    bool changed = false;
    std::string error;      // when !ok: the reason, one phrase without the file's name
    std::string target;     // the file meant: path, or where its symlinks lead

    // Rewritten in place (write, truncate, fsync) rather than replaced by
    // rename: the directory refused a new file or the rename, or a new file
    // could not get the old one's owner or mode.
    bool in_place = false;
    // A rewrite in place failed midway and the old bytes could not be put
    // back: the file may hold part of the new bytes.
    bool damaged = false;
    // A rewrite in place failed: the recovery file that holds the new bytes.
    std::string recovery;

    enum class Backup { none, made, failed };
    Backup backup = Backup::none;
    std::string backup_path;   // target + backup_suffix, when a backup was tried
    std::string backup_error;  // when it failed: the system's reason

    // A failed save in words: the reason, then what became of the file,
    // called `subject` ("RAST.DAT", "it"): "...; RAST.DAT is unchanged".
    std::string failure(const std::string& subject) const;
};

// Replaces the file at `path` with `new_bytes`, provided it still holds
// `expected_old` (the bytes read at start; nullopt: it must not exist yet).
// The check compares the bytes, just before the replace: a file of the same
// bytes in a new inode is no change, the same inode with other bytes is.
//
// - The save lock: from the check to the rename (or through the rewrite in
//   place) the save holds an advisory lock (flock) on the file it replaces,
//   and once it holds it, checks that the path still names the locked file.
//   Two saves of ours never both pass the check on the same bytes: the
//   second finds the file changed. Programs that take no lock are not held
//   back. A lock not had within options.lock_wait is a failed save. A file
//   that must not exist yet is given its name by link(2), so a file made
//   meanwhile is never replaced.
// - A file the caller may not write (open for writing refused: mode 0444,
//   another owner who allows no writing) is never replaced, even where the
//   directory would allow it: error "Permission denied". Root keeps root's
//   rights.
// - Where it can keep the file's content, mode and owner, a temporary file
//   in the same directory is written, fsynced and renamed over the file.
// - Where that is refused but the file may be written (a sticky directory,
//   another owner who allows writing, a directory the caller may not write,
//   a file system without rename or chmod), the new bytes first go to a
//   recovery file (write_recovery, options.recovery), then the file is
//   rewritten in place and fsynced, then the recovery file is removed. Where
//   no recovery file can be made it rewrites in place all the same. A
//   failure midway puts the old bytes back where it can and leaves the
//   recovery file (`recovery`, `damaged`).
// - When the new bytes differ from the old, the old file is kept as
//   target + backup_suffix before the replace: a hard link where the file is
//   replaced by rename, a copy (temporary file renamed over the old backup)
//   where it is rewritten in place or no link can be made; never through a
//   symlink at that name. A failed backup is reported and the save goes on.
// Nothing is left behind but the file, its backup, and on a failed rewrite
// in place the recovery file.
SaveReport replace_file(const std::string& path, const pieces& new_bytes, const std::optional<pieces>& expected_old,
                        const ReplaceOptions& options = {});
SaveReport replace_file(const std::string& path, std::span<const uint8_t> new_bytes,
                        std::optional<std::span<const uint8_t>> expected_old, const ReplaceOptions& options = {});

}  // namespace safeio
