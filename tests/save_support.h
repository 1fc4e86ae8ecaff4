// SPDX-License-Identifier: MIT
#pragma once
// What the tests of saving share: the files a save starts from and ends
// with, a mode read back, a one-line summary of what replace_file did, and
// a tiny file system to fill.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "datafile/replace_file.h"
#include "datafile/safe_file.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace save_tests {

using testsupport::list_dir;
using testsupport::read_bytes;
using testsupport::temp_dir;
using testsupport::write_bytes;
using Bytes = std::vector<uint8_t>;

inline mode_t mode_of(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// What a file holds after the run.
enum class Holds { old_bytes, edited, other, nothing };

inline const Bytes& old_file()
{
    static const Bytes b = rastgen::realistic(31).bytes();
    return b;
}

inline const Bytes& other_file()
{
    static const Bytes b = rastgen::realistic(32).bytes();
    return b;
}

inline void edit_records() { sys[3].hw = {'R', 'E', 'N', 'A', 'M', 'E', 'D'}; }

inline const Bytes& edited_file()
{
    static const Bytes b = [] {
        decode(old_file());
        edit_records();
        return encode();
    }();
    return b;
}

inline const Bytes* bytes_of(Holds h)
{
    switch (h) {
    case Holds::old_bytes: return &old_file();
    case Holds::edited: return &edited_file();
    case Holds::other: return &other_file();
    case Holds::nothing: return nullptr;
    }
    return nullptr;
}

inline std::string cannot_save(const std::string& reason, const std::string& rest)
{
    return "rastedit: cannot save RAST.DAT: " + reason + rest + "\n";
}

// One line for what replace_file did.
inline std::string summary(const safeio::SaveReport& r)
{
    const char* backup[] = {"none", "made", "failed"};
    return std::string(r.ok ? "ok" : "failed") + (r.changed ? " changed" : "") + (r.in_place ? " in place" : "") +
           (r.damaged ? " damaged" : "") + " backup " + backup[static_cast<int>(r.backup)] +
           (r.recovery.empty() ? "" : " recovery " + r.recovery) + (r.error.empty() ? "" : ": " + r.error);
}

// A tmpfs of 12 KiB mounted on a fresh directory, unmounted at the end.
class tiny_fs {
public:
    explicit tiny_fs(const std::string& dir) : dir_(dir)
    {
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=12k,mode=0755") == 0;
        if (!mounted_)
            why_ = std::strerror(errno);
    }
    tiny_fs(const tiny_fs&) = delete;
    tiny_fs& operator=(const tiny_fs&) = delete;
    ~tiny_fs()
    {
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

}  // namespace save_tests
