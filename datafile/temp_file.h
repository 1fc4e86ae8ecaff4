// SPDX-License-Identifier: MIT
#pragma once
// Temporary names and files that go again unless they were given their
// name: when their owner ends, and when a signal ends the program
// (remove_temp_files, from the handler). Each is held by its directory's
// descriptor, not its path, so a directory renamed meanwhile keeps no
// leftover.
//
//   watched   the name is known to the signal handler, before it exists
//   made      the file (openat O_EXCL) or the link (linkat) is there
//   named     rename_to or link_to gave it its name: no longer watched
//   removed   its owner ended, or remove(): unlinkat, no longer watched
#include <string>
#include <vector>

#include "datafile/fd_io.h"

namespace safeio {

// A name in a directory that goes again when this ends, or when a signal
// ends the program (remove_temp_files), unless it was given another. It is
// held by the directory's descriptor, not its path: a directory renamed
// meanwhile keeps no leftover.
class temp_name {
public:
    temp_name() = default;
    temp_name(temp_name&& o) noexcept;
    temp_name& operator=(temp_name&& o) noexcept;
    temp_name(const temp_name&) = delete;
    temp_name& operator=(const temp_name&) = delete;
    ~temp_name() { remove(); }

    // `name` in directory `dir` (a descriptor, copied) as a second link of
    // `existing` there; an empty temp_name with errno set (EEXIST when
    // `name` is taken) when no link is made.
    static temp_name link(int dir, const std::string& existing, const std::string& name);

    bool empty() const { return name_.empty(); }
    int dir() const { return dir_.get(); }
    const std::string& name() const { return name_; }
    // renameat(2) to `target` in the same directory, whatever is there (when
    // that was a link of the same file, this name goes all the same).
    bool rename_to(const std::string& target);
    // linkat(2) to `target`, which must not exist (EEXIST when something
    // is there), then this name goes.
    bool link_to(const std::string& target);
    // The name goes now (unlinkat).
    void remove();

private:
    friend class temp_file;
    // Watched from here on: the signal handler removes `name` in `dir` once
    // it exists. Before the name is made, so that no moment exists at which
    // it is there and a signal would not find it.
    bool watch(int dir, std::string name);
    void unwatch();

    fd_guard dir_;
    std::string name_;
    int slot_ = -1;
};

// A temporary file .`base`.XXXXXX in the directory `dir` (a descriptor,
// copied), mode 0600 until told otherwise; removed when this ends unless it
// was given its name (rename_to, link_to).
class temp_file {
public:
    temp_file(int dir, const std::string& base);
    bool created() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }
    bool close() { return fd_.close(); }
    bool rename_to(const std::string& target) { return name_.rename_to(target); }
    bool link_to(const std::string& target) { return name_.link_to(target); }

private:
    temp_name name_;
    fd_guard fd_;
};

// Removes every name that a temp_name of this process holds now (the
// temporary files, a backup's hidden second name). Async-signal-safe: for
// the handler of a signal that ends the program.
void remove_temp_files();

// Makes each of `signals` remove the temporary files (remove_temp_files)
// before it ends the program as it would have: for programs without a
// signal handling of their own.
void remove_temp_files_on(const std::vector<int>& signals);

}  // namespace safeio
