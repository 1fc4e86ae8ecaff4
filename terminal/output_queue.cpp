// SPDX-License-Identifier: MIT
#include "terminal/output_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "terminal/signals.h"

namespace con {

OutputQueue::OutputQueue(const CaughtSignals& signals) : signals_(signals)
{
    fd_ = ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    nonblocking_ = fd_ >= 0 && isatty(fd_);
    if (!nonblocking_) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    }
}

OutputQueue::~OutputQueue()
{
    if (fd_ >= 0)
        close(fd_);
}

bool OutputQueue::send(bool wait, const sigset_t& during, bool suspend_too)
{
    std::size_t done = 0;
    // A write that may block waits for room first, and goes in pieces small
    // enough that a terminal with any room takes each at once.
    bool blocked = !nonblocking_;
    while (done < pending_.size()) {
        if (blocked) {
            if (signals_.stop != 0 || (suspend_too && signals_.suspend != 0))
                break;
            pollfd p{fd_, POLLOUT, 0};
            const timespec now{0, 0};
            const int r = ppoll(&p, 1, wait ? nullptr : &now, &during);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                break;
            blocked = !nonblocking_;
        }
        const std::size_t left = pending_.size() - done;
        const ssize_t n = write(fd_, pending_.data() + done, nonblocking_ ? left : std::min<std::size_t>(left, 128));
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EAGAIN)
            blocked = true;
        else if (!(n < 0 && errno == EINTR))
            break;  // the terminal is gone; the input says so
    }
    const bool all = done == pending_.size();
    pending_.clear();
    return all;
}

}  // namespace con
