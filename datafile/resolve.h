// SPDX-License-Identifier: MIT
#pragma once
// Where a path leads: the one place that follows symlinks by hand, as the
// kernel would, with the kernel's rule for shared directories
// (fs.protected_symlinks): in a sticky directory that others may write, a
// symlink is followed only when its owner is the user or the directory's
// owner. Every read and replace of a data file and every output goes
// through here, so the rule holds whatever the system's setting.
#include <optional>
#include <string>

namespace safeio {

// The directory part of `path` ("." when it has none, "/" for a file at
// the root) and its last part.
std::string dir_of(const std::string& path);
std::string base_of(const std::string& path);

struct resolved_path {
    // The file meant, at the end of the symlinks; it need not exist (a
    // dangling link leads to where it points). For a link into /proc that
    // names no path (a pipe, a socket), the link itself: the kernel opens it.
    std::string target;
    // >= 0 when the path names a descriptor this process holds
    // (/dev/stdout, /dev/fd/N, /proc/self/fd/N): what a `>` would write into.
    int own_fd = -1;
    // The target is a /proc link that names no path.
    bool through_proc = false;
};

// nullopt on success, else the reason in one phrase (the system's, or the
// symlink rule's).
std::optional<std::string> resolve_path(const std::string& path, resolved_path& out);

// The reason given when the rule refuses a symlink.
extern const char* const foreign_symlink_reason;

}  // namespace safeio
