// SPDX-License-Identifier: MIT
#include "terminal/backend.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/keycodes.h"
#include "terminal/crash_guard.h"
#include "terminal/modes.h"
#include "terminal/output_queue.h"
#include "terminal/terminfo.h"
#include "terminal/update_writer.h"

namespace con {

namespace {

const std::string input_ended = "the terminal went away";

std::string stopped_by(int sig) { return "stopped by " + signal_name(sig); }

// One terminal, so one backend at a time.
bool in_use = false;

// While keys keep coming without a pause, the terminal is still brought up
// to date this often, in ms.
constexpr int redraw_interval_ms = 100;

KeyDecoder::Millis now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The real terminal's size; where it cannot be had, the description's.
void terminal_size(int& width, int& height)
{
    if (winsize ws{}; ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        width = ws.ws_col;
        height = ws.ws_row;
        return;
    }
    width = std::max(number_capability("cols"), 0);
    height = std::max(number_capability("lines"), 0);
}

}  // namespace

struct TerminalBackend::State {
    bool started = false;  // the signals are caught
    bool taken = false;    // the terminal has the screens' modes
    SignalCatcher signals;
    OutputQueue queue{caught};
    UpdateWriter out{queue.buffer()};
    TerminalLooks looks;
    std::string start_string, leave_string;
    std::optional<KeyDecoder> decoder;

    int rows_in_use = rows;  // the fewest terminal rows that show all the screens draw
    Placement at;
    int term_cols = 0, term_rows = 0;  // the terminal size `at` was worked out for
    ShownCells shown;
    bool clear_first = false;    // the next update starts from a cleared terminal
    bool message_shown = false;  // the terminal shows the size message, nothing else
    // Since when the terminal shows less than the screens have drawn: keys
    // were handed out without an update, as more were waiting.
    std::optional<KeyDecoder::Millis> stale_since;

    termios shell_modes{};  // the terminal's modes as the shell had them
    termios last_set{};     // what take set last
    bool set_last = false;
};

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& why, int rows_in_use)
{
    const std::string needs = "needs a terminal: ";
    if (in_use) {
        why = "the terminal is in use already";
        return nullptr;
    }
    if (!isatty(STDIN_FILENO)) {
        why = needs + "standard input is not a terminal";
        return nullptr;
    }
    if (!isatty(STDOUT_FILENO)) {
        why = needs + "standard output is not a terminal";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        why = needs + "TERM is not set";
        return nullptr;
    }
    if (const std::string problem = load_terminfo(term); !problem.empty()) {
        why = needs + problem;
        return nullptr;
    }
    termios shell{};
    if (tcgetattr(STDIN_FILENO, &shell) != 0) {
        why = "cannot start the terminal \"" + term_for_message(term) + "\": " + std::strerror(errno);
        return nullptr;
    }

    // The locale's character set, for the keys and the glyphs; nothing
    // else here depends on the locale.
    std::setlocale(LC_CTYPE, "");
    auto b = std::make_unique<TerminalBackend>(Key{});
    State& s = *b->st_;
    s.shell_modes = shell;
    s.rows_in_use = std::clamp(rows_in_use, 1, rows);
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const Colours colours = colours_of_terminal();
    std::array<int, 16> number{};
    for (int c = 0; c < 16; ++c)
        number[static_cast<std::size_t>(c)] = colour_number(c, colours);
    s.looks = TerminalLooks(colours, number, utf8);
    s.out.load(colours != Colours::mono);
    s.start_string = con::start_string();
    s.leave_string = con::leave_string(colours != Colours::mono);
    s.decoder.emplace(DecoderSettings{utf8, esc_delay_from(std::getenv("ESCDELAY")), key_strings()});
    // A stop signal caught once is kept until the screens end, even one that
    // came while the terminal was given back between two runs of them.
    caught = {};
    b->start();
    return b;
}

TerminalBackend::TerminalBackend(Key) : st_(std::make_unique<State>()) { in_use = true; }

TerminalBackend::~TerminalBackend()
{
    restore();
    in_use = false;
}

void TerminalBackend::restore()
{
    // A stop signal that comes while the terminal is slow to take this only
    // cuts the wait short: the program goes on as it was going to.
    if (st_->started)
        stop(true);
}

void TerminalBackend::start()
{
    st_->signals.start();
    crash_guard::install();
    st_->started = true;
    take();
}

void TerminalBackend::stop(bool wait)
{
    if (st_->taken)  // else given back already, on the way to a stop
        give_back(wait);
    crash_guard::remove();
    st_->signals.stop();
    st_->started = false;
}

void TerminalBackend::take()
{
    State& s = *st_;
    // The modes found are the shell's (which stty may have changed while the
    // program was stopped), unless they are the ones set here last: a shell
    // that puts a stopped job's modes back before it continues it, or a stop
    // that was not ours.
    termios now{};
    if (tcgetattr(STDIN_FILENO, &now) == 0 && !(s.set_last && same_modes(now, s.last_set)))
        s.shell_modes = now;
    s.last_set = screen_modes(s.shell_modes);
    s.set_last = true;
    tcsetattr(STDIN_FILENO, TCSANOW, &s.last_set);
    s.taken = true;
    crash_guard::arm(STDIN_FILENO, s.queue.fd(), s.shell_modes, s.leave_string);
    // Sent with the first update.
    s.queue.add(s.start_string);
    forget_terminal();
}

void TerminalBackend::give_back(bool wait)
{
    State& s = *st_;
    s.queue.add(s.leave_string);
    s.queue.send(wait, s.signals.waiting_mask(false), false);
    // The modes go back at once: output still on its way is not waited for.
    crash_guard::disarm();
    tcsetattr(STDIN_FILENO, TCSANOW, &s.shell_modes);
    s.taken = false;
}

void TerminalBackend::suspend()
{
    caught.suspend = 0;
    give_back(true);
    if (const int sig = caught.stop; sig != 0)
        end(128 + sig, stopped_by(sig));
    // Stop as SIGTSTP would have stopped the program, then go on here once
    // continued.
    struct sigaction dfl {}, ours {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &dfl, &ours);
    const sigset_t tstp = set_of({SIGTSTP});
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // The SIGCONT that woke us asks for what follows anyway.
    const sigset_t cont = set_of({SIGCONT});
    const timespec none{0, 0};
    while (sigtimedwait(&cont, nullptr, &none) == SIGCONT) {
    }
    caught.resumed = 0;
    take();
}

int16_t TerminalBackend::read_key(const ScreenModel& screen)
{
    State& s = *st_;
    if (!s.started)
        start();
    // The screens handle every key in order, but the terminal is updated
    // only when no key is waiting (and every redraw_interval_ms while they
    // keep coming): a held key or a paste costs one update, not one a key.
    for (;;) {
        KeyDecoder::Millis now = now_ms();
        int16_t key = s.decoder->next(now);
        if (key == 0) {
            // Nothing whole in hand: is more waiting? Keys read already go
            // out without a look, so a burst read at once costs one.
            wait_for_input(0);
            now = now_ms();
            key = s.decoder->next(now);
        }
        if (key != 0) {
            if (key == key_redraw) {
                draw_all_next();
                continue;
            }
            if (!s.at.fits)
                continue;
            if (s.stale_since && now - *s.stale_since >= redraw_interval_ms)
                draw(screen);
            if (!s.stale_since)
                s.stale_since = now;
            return key;
        }
        draw(screen);
        const std::optional<KeyDecoder::Millis> until = s.decoder->deadline();
        wait_for_input(until ? std::max<KeyDecoder::Millis>(0, *until - now) : -1);
    }
}

void TerminalBackend::wait_for_input(KeyDecoder::Millis timeout_ms)
{
    const sigset_t during = st_->signals.waiting_mask(true);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    timespec limit{};
    if (timeout_ms > 0) {
        limit.tv_sec = static_cast<time_t>(timeout_ms / 1000);
        limit.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    }
    int ready = 0;
    for (;;) {
        // The signals are let in only by ppoll below, so one that comes
        // after these looks is seen there.
        if (const int sig = caught.stop; sig != 0)
            end(128 + sig, stopped_by(sig));
        if (caught.suspend != 0) {
            suspend();  // the next update draws the whole screen
            return;
        }
        if (caught.resumed != 0) {
            // Continued after a stop that was not ours (SIGSTOP): the shell
            // may have drawn on the terminal and set its modes meanwhile.
            caught.resumed = 0;
            take();
            return;
        }
        if (caught.resized != 0) {
            // The terminal may have lost what it showed, even at the same
            // size.
            caught.resized = 0;
            draw_all_next();
            return;
        }
        ready = ppoll(&in, 1, timeout_ms < 0 ? nullptr : &limit, &during);
        if (ready >= 0)
            break;
        if (errno != EINTR)
            end(1, input_ended);
    }
    if (ready == 0)
        return;
    // Only the end of the terminal's input ends the run: end of file, a read
    // error (EIO once the terminal is gone) or a hang-up.
    if ((in.revents & POLLIN) != 0) {
        char bytes[4096];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n > 0) {
            st_->decoder->push(std::string_view(bytes, static_cast<std::size_t>(n)), now_ms());
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        end(1, input_ended);
    }
    if ((in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        end(1, input_ended);
}

void TerminalBackend::draw_all_next()
{
    State& s = *st_;
    terminal_size(s.term_cols, s.term_rows);
    s.at = place(s.term_cols, s.term_rows, s.rows_in_use);
    s.out.resize(s.term_rows, s.term_cols);
    s.shown.valid = false;
    s.clear_first = true;
    s.message_shown = false;
}

void TerminalBackend::forget_terminal()
{
    st_->out.invalidate();
    draw_all_next();
}

void TerminalBackend::draw(const ScreenModel& screen)
{
    State& s = *st_;
    s.stale_since.reset();
    if (s.clear_first) {
        s.out.clear();
        s.clear_first = false;
    }
    if (!s.at.fits) {
        // The message alone, drawn once for each size.
        if (!s.message_shown) {
            draw_size_message(s.term_cols, s.term_rows, s.rows_in_use, s.out);
            s.message_shown = true;
        }
    } else {
        draw_changes(screen, s.at, s.looks, s.shown, s.out);
    }
    send();
}

void TerminalBackend::send()
{
    State& s = *st_;
    sigset_t during = s.signals.waiting_mask(false);
    sigdelset(&during, SIGTSTP);
    if (!s.queue.send(true, during, true)) {
        // The rest of the update is dropped: the terminal does not show what
        // the update writer thinks it does.
        forget_terminal();
        if (const int sig = caught.stop; sig != 0)
            end(128 + sig, stopped_by(sig));
    }
}

void TerminalBackend::end(int status, const std::string& why)
{
    // Nothing more is waited for: the rest of a frame is dropped and the
    // modes go back at once, however slow the terminal is to take output.
    if (st_->started)
        stop(false);
    throw ConsoleEnded(status, why);
}

}  // namespace con
