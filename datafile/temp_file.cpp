// SPDX-License-Identifier: MIT
#include "datafile/temp_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace safeio {

namespace {

// The names alive now, for remove_temp_files. A save holds at most a few at
// once (the new file, a backup copy, the backup's hidden name); a temp_name
// that finds no free slot is simply not removed by a signal. A slot is
// claimed, filled, then made live, so that the handler never reads one half
// written.
struct watched {
    enum : int { free_slot, filling, live };
    std::atomic<int> state{free_slot};
    int dir = -1;
    char name[NAME_MAX + 1] = {};
};
std::array<watched, 32> slots;

int take_slot(int dir, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return -1;  // no such name can be made either
    for (std::size_t i = 0; i < slots.size(); ++i) {
        int none = watched::free_slot;
        if (!slots[i].state.compare_exchange_strong(none, watched::filling))
            continue;
        slots[i].dir = dir;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].state.store(watched::live);
        return static_cast<int>(i);
    }
    return -1;
}

void free_slot(int& slot)
{
    if (slot >= 0)
        slots[static_cast<std::size_t>(slot)].state.store(watched::free_slot);
    slot = -1;
}

// Six letters for a temporary name, as mkstemp's XXXXXX.
std::string six_letters()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): any six letters will do, the name is
        // taken with O_EXCL and tried again when it exists.
        static std::atomic<uint64_t> count{0};
        uint64_t x = static_cast<uint64_t>(::getpid()) * 0x9e3779b97f4a7c15u + count++ +
                     static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(x);
            x = (x >> 8) | (x << 56);
        }
    }
    std::string s;
    for (const uint8_t b : bytes)
        s += letters[b % (sizeof letters - 1)];
    return s;
}

}  // namespace

temp_name::temp_name(temp_name&& o) noexcept
    : dir_(std::move(o.dir_)), name_(std::move(o.name_)), slot_(std::exchange(o.slot_, -1))
{
    o.name_.clear();
}

temp_name& temp_name::operator=(temp_name&& o) noexcept
{
    if (this != &o) {
        remove();
        dir_ = std::move(o.dir_);
        name_ = std::move(o.name_);
        o.name_.clear();
        slot_ = std::exchange(o.slot_, -1);
    }
    return *this;
}

bool temp_name::watch(int dir, std::string name)
{
    dir_ = fd_guard(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (dir_.get() < 0)
        return false;
    slot_ = take_slot(dir_.get(), name);
    name_ = std::move(name);
    return true;
}

void temp_name::unwatch()
{
    const int err = errno;
    free_slot(slot_);
    name_.clear();
    dir_ = fd_guard();
    errno = err;
}

temp_name temp_name::link(int dir, const std::string& existing, const std::string& name)
{
    temp_name t;
    if (!t.watch(dir, name))
        return t;
    if (::linkat(t.dir(), existing.c_str(), t.dir(), name.c_str(), 0) != 0)
        t.unwatch();
    return t;
}

bool temp_name::rename_to(const std::string& target)
{
    if (::renameat(dir(), name_.c_str(), dir(), target.c_str()) != 0)
        return false;
    // Where `target` already was a link of the same file, rename(2) does
    // nothing and this name would stay: it goes either way.
    remove();
    return true;
}

bool temp_name::link_to(const std::string& target)
{
    if (::linkat(dir(), name_.c_str(), dir(), target.c_str(), 0) != 0)
        return false;
    remove();
    return true;
}

void temp_name::remove()
{
    if (name_.empty())
        return;
    ::unlinkat(dir(), name_.c_str(), 0);
    unwatch();
}

temp_file::temp_file(int dir, const std::string& base)
{
    for (int tries = 0; tries < 100; ++tries) {
        if (!name_.watch(dir, "." + base + "." + six_letters()))
            return;
        fd_ = fd_guard(::openat(name_.dir(), name_.name().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd_.get() >= 0)
            return;
        name_.unwatch();
        if (errno != EEXIST)
            return;
    }
}

void remove_temp_files()
{
    for (auto& s : slots)
        if (s.state.load() == watched::live)
            ::unlinkat(s.dir, s.name, 0);
}

namespace {

void remove_and_end(int sig)
{
    remove_temp_files();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void remove_temp_files_on(const std::vector<int>& signals)
{
    struct sigaction sa {};
    sa.sa_handler = remove_and_end;
    sigemptyset(&sa.sa_mask);
    for (const int s : signals)
        sigaddset(&sa.sa_mask, s);
    for (const int s : signals)
        ::sigaction(s, &sa, nullptr);
}

}  // namespace safeio
