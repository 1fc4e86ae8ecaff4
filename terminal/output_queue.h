// SPDX-License-Identifier: MIT
#pragma once
// Bytes to the terminal without ever blocking there: a terminal that takes
// no output (a stalled link, a paused pager) holds back neither a stop
// signal nor the end of the run.
#include <signal.h>

#include <string>
#include <string_view>

namespace con {

struct CaughtSignals;  // terminal/signals.h

class OutputQueue {
public:
    // The terminal on standard output opened once more, as a file
    // description of our own that never blocks (the shell's stays as it
    // was); where that cannot be had, standard output itself, written in
    // small pieces after poll. `signals`: what the signal handler saw, which
    // cuts a wait short.
    explicit OutputQueue(const CaughtSignals& signals);
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    int fd() const { return fd_; }

    void add(std::string_view bytes) { pending_ += bytes; }
    // What the next send sends, for a writer to append to.
    std::string& buffer() { return pending_; }

    // Sends what was added. With `wait`, waits for the terminal to take it,
    // with the signal mask `during` while it waits; once a stop signal has
    // come (or a suspend, with `suspend_too`), or without `wait` once the
    // terminal takes no more now, the rest is dropped. True when all of it
    // went out.
    bool send(bool wait, const sigset_t& during, bool suspend_too);

private:
    const CaughtSignals& signals_;
    int fd_ = -1;
    bool nonblocking_ = false;
    std::string pending_;
};

}  // namespace con
