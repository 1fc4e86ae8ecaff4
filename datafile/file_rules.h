// SPDX-License-Identifier: MIT
#pragma once
// What the safe reads and saves (safe_file.cpp, replace_file.cpp) share:
// opening a file without waiting on a FIFO or following a symlink, and the
// one owner-and-mode rule for a file that stands in for another. Inside
// datafile/ only.
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace safeio {

// The system's reason for errno value `err`, as the messages quote it.
inline std::string reason(int err) { return std::strerror(err); }

// Opens `path` without waiting on a FIFO and fstats it into `info`; a
// regular file's descriptor is made blocking again. -1 with errno set when
// the open or the fstat fails.
int open_nonblocking(const char* path, int flags, struct stat& info, int dir = AT_FDCWD);

// Opens a regular file (`path`, relative to the directory `dir`) without
// following a symlink and without waiting on a FIFO; -1 with errno set
// otherwise (EINVAL for a file that is not a regular one).
int open_regular(const std::string& path, int flags, struct stat& info, int dir = AT_FDCWD);

// What a file that stands in for another is: the new file that takes its
// name, or a copy of the old one kept as its backup.
enum class StandIn { new_file, backup_copy };

// The one owner-and-mode rule for a file that stands in for `old`: the old
// owner where the caller may (owner first: a change of owner clears the
// set-id bits that fchmod restores), then the old mode. A backup copy keeps
// no set-id bits, and one that cannot keep the old group gives its group no
// more than others had, so that no stranger's group reads what the old
// file's group could. True when the file has owner and mode all.
bool take_owner_and_mode(int fd, const struct stat& old, StandIn as);

// The process's umask, left as it was.
mode_t current_umask();

}  // namespace safeio
