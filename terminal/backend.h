// SPDX-License-Identifier: MIT
#pragma once
// The terminal backend: shows the console model on the user's terminal and
// reads keys from it. The screens never see the terminal; they draw into
// the model, and at each key read the backend sends the terminal the cells
// that changed since the last update, drawn from the terminal's description
// (terminal/draw.h, terminal/update_writer.h) and sent through a queue that
// never blocks (terminal/output_queue.h).
//
//     std::string why;
//     auto term = con::TerminalBackend::open(why, deepest_row);
//     if (!term) { std::fprintf(stderr, "prog: %s\n", why.c_str()); return 1; }
//     con::use_backend(term.get());
//     try { ...screens... } catch (const con::ConsoleEnded& e) { ...e.what(), e.status... }
//
// textmode(3) gives the terminal back (restore); so does the destructor when
// that has not happened, and so does every ConsoleEnded before it is thrown.
// A fault (crash_signals) gives it back from its signal handler, with the
// same leave string (terminal/crash_guard.h). Messages (open's `why`,
// ConsoleEnded::what) say what happened; the program adds who is speaking.
//
// The words: start/stop the backend (signals caught, terminal taken, and
// back); take/give_back the terminal (its modes, the start and leave
// strings); draw the model into an update, send an update to the terminal;
// draw_all_next: the terminal may no longer show what we think, so the next
// update draws every cell; invalidate (the update writer's): neither the pen
// nor the cursor is known.
#include <memory>
#include <string>

#include "console/console.h"
#include "terminal/draw.h"
#include "terminal/key_decoder.h"
#include "looks/looks.h"
#include "terminal/signals.h"

namespace con {

class TerminalBackend : public Backend {
    struct Key {
        explicit Key() = default;
    };

public:
    // Takes the controlling terminal (standard input and output). When there
    // is none to use (not a terminal, TERM unset or unknown, a terminal that
    // cannot place the cursor) it returns null and sets `why` to a one-line
    // message, without having written anything to the terminal. The screens
    // draw nothing below row `rows_in_use`: a terminal of that many rows
    // shows them whole (terminal/draw.h).
    static std::unique_ptr<TerminalBackend> open(std::string& why, int rows_in_use);

    explicit TerminalBackend(Key);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    // Shows `screen`, then waits for a key. A terminal too small for the
    // screen shows a message instead, and keys are dropped until it is large
    // enough again. After a resize (to any size, the same one included) and
    // on Ctrl-L, which is no key for the screens, the whole screen is drawn
    // again. Throws ConsoleEnded, with the terminal given back, when
    // the input ends (status 1) or one of the stop signals arrives (status
    // 128 + the signal's number), the terminal's interrupt and quit
    // characters included; a terminal that does not take the output holds
    // neither back. The suspend character (or SIGTSTP) gives the terminal
    // back and stops the program; once continued it takes the terminal
    // again, draws the whole screen and goes on waiting.
    int16_t read_key(const ScreenModel& screen) override;

    // Gives the terminal back as it was: the shell's screen, its modes, a
    // visible cursor, the signals as they were. A read_key after this starts
    // again.
    void restore() override;

private:
    struct State;
    std::unique_ptr<State> st_;

    // Catches the signals and takes the terminal; stop is its mirror, the
    // leave string sent (waiting for the terminal with `wait`, until a stop
    // signal).
    void start();
    void stop(bool wait);
    // The screens' modes on the terminal, the start string queued, and the
    // whole screen drawn at the next update: at start and after a stop.
    void take();
    // The leave string sent (as stop says), the shell's modes back at once.
    void give_back(bool wait);
    // SIGTSTP: gives the terminal back, stops, and takes it again once
    // continued.
    void suspend();
    // The terminal may no longer show what we think (resized, resumed after
    // a stop, Ctrl-L): its size is read again and the next update clears it
    // and draws every cell.
    void draw_all_next();
    // The terminal's state is anyone's (taken again, an update cut short):
    // the update writer invalidated and every cell drawn next.
    void forget_terminal();
    // The update for `screen` (or the size message), then sent.
    void draw(const ScreenModel& screen);
    // Sends the update; when a stop signal cuts it short, ends the run, and
    // when anything does, forgets the terminal.
    void send();
    // Waits up to timeout_ms (-1: for ever, 0: not at all) for input and
    // hands what is read to the decoder; ends the run when the input ends or
    // a stop signal comes, suspends on SIGTSTP, and draws all next after a
    // resize or a continue.
    void wait_for_input(KeyDecoder::Millis timeout_ms);
    [[noreturn]] void end(int status, const std::string& why);
};

}  // namespace con
