#include "terminal/backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "terminal/glyphs.h"
#include "terminal/key_decoder.h"
#include "console/keycodes.h"
#include "terminal/palette.h"
#include "terminal/terminfo.h"
#include "terminal/update_writer.h"

namespace con {

int curses_colour(int colour)
{
    static constexpr std::array<int, 8> order = {
        COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
    };
    return order[colour & 7] + (colour & 8);
}

int terminal_colour(int colour, Colours colours)
{
    const Rgb rgb = dos_palette[static_cast<std::size_t>(colour & 15)];
    switch (colours) {
    case Colours::mono:
        return -1;
    case Colours::eight:
    case Colours::sixteen:
        return curses_colour(colour);
    case Colours::palette256:
        return nearest_xterm256(rgb);
    case Colours::direct:
        return static_cast<int>(packed(rgb));
    }
    return -1;
}

Look look_of(uint8_t attr, Colours colours)
{
    const int fg = attr & 15, bg = (attr >> 4) & 7;
    Look look;
    look.blink = (attr & 0x80) != 0;
    look.blank = fg == bg;
    switch (colours) {
    case Colours::sixteen:
    case Colours::palette256:
    case Colours::direct:
        look.pair = static_cast<int16_t>(bg * 16 + fg);
        break;
    case Colours::eight:
        look.pair = static_cast<int16_t>(bg * 8 + (fg & 7));
        look.bold = fg >= 8;
        break;
    case Colours::mono:
        look.bold = fg >= 8;
        look.reverse = bg == 0;
        return look;
    }
    // Pair 0 keeps the terminal's own colours for the area around the screen,
    // so it is never black on black. Black text on black is not seen anyway
    // and shows as a black blank; dark grey on black, which eight colours can
    // only give as bold black, shows light grey.
    if (look.pair == 0) {
        look.pair = 7;
        look.bold = false;
    }
    return look;
}

Placement place(int width, int height)
{
    if (width < min_width || height < min_height)
        return {};
    const int shown = height >= rows ? rows : rows - 1;
    return {true, (width - cols) / 2, (height - shown) / 2, shown};
}

namespace {

// What the signal handler saw, read where the backend waits: the stop
// signals are let in only there, so nothing is missed between a look at
// these and the wait.
volatile std::sig_atomic_t caught_stop = 0;  // the first stop signal; 0: none
volatile std::sig_atomic_t caught_suspend = 0;
volatile std::sig_atomic_t caught_continue = 0;
volatile std::sig_atomic_t caught_resize = 0;

void on_signal(int sig)
{
    if (sig == SIGTSTP)
        caught_suspend = 1;
    else if (sig == SIGCONT)
        caught_continue = 1;
    else if (sig == SIGWINCH)
        caught_resize = 1;
    else if (caught_stop == 0)
        caught_stop = sig;
}

// What the crash handler needs to give the terminal back, set up before it
// is armed: the shell's modes and a fixed string that leaves the alternate
// screen, shows the cursor and resets the attributes.
struct CrashRestore {
    volatile std::sig_atomic_t armed = 0;
    int in_fd = STDIN_FILENO;
    int out_fd = STDOUT_FILENO;
    termios modes{};
    std::array<char, 256> reset{};
    std::size_t reset_len = 0;
};
CrashRestore crash;

// Room for the crash handler when the fault is a stack overflow.
alignas(16) std::array<char, 64 * 1024> crash_stack;

// Async-signal-safe calls only; SA_RESETHAND has put the default action
// back, so the signal raised again ends the process as it would have.
void on_crash(int sig)
{
    const int saved_errno = errno;
    if (crash.armed) {
        crash.armed = 0;
        tcsetattr(crash.in_fd, TCSANOW, &crash.modes);
        if (write(crash.out_fd, crash.reset.data(), crash.reset_len) < 0) {
            // Nothing more can be done from here.
        }
    }
    errno = saved_errno;
    raise(sig);
}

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

// Which colours the terminal shows: direct colour where colour numbers are
// RGB values, the 256-colour palette, or 16, 8 or none.
Colours colours_of_terminal()
{
    if (COLORS >= (1 << 24) && COLOR_PAIRS >= 8 * 16)
        return Colours::direct;
    if (COLORS >= 256 && COLOR_PAIRS >= 8 * 16)
        return Colours::palette256;
    if (COLORS >= 16 && COLOR_PAIRS >= 8 * 16)
        return Colours::sixteen;
    if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8)
        return Colours::eight;
    return Colours::mono;
}

// The colour number curses is given for palette entry `colour`. A
// direct-colour description may keep its lowest numbers for the terminal's
// own palette (0..7 on xterm-direct, so black is 0 there either way); a
// colour whose RGB value it does not send as RGB takes the nearest
// 256-colour entry where the description sends that as one, and otherwise
// the terminal's own colour.
int colour_number(int colour, Colours colours)
{
    const int n = terminal_colour(colour, colours);
    if (colours != Colours::direct)
        return n;
    const Rgb rgb = dos_palette[static_cast<std::size_t>(colour)];
    if (foreground_sends_rgb(n, rgb.r, rgb.g, rgb.b))
        return n;
    const int entry = terminal_colour(colour, Colours::palette256);
    if (foreground_sends_palette_entry(entry))
        return entry;
    return curses_colour(colour);
}

// Sets up the colour pairs: background * 8 or 16 + foreground, pair 0 left
// to the terminal's own colours, and gives each palette entry's colour
// number in `number`. The terminal's palette is never changed.
Colours start_colours(std::array<int, 16>& number)
{
    if (!has_colors() || start_color() != OK)
        return Colours::mono;
    use_default_colors();
    const Colours colours = colours_of_terminal();
    if (colours == Colours::mono)
        return colours;
    const int fgs = colours == Colours::eight ? 8 : 16;
    for (int c = 0; c < 16; ++c)
        number[static_cast<std::size_t>(c)] = colour_number(c, colours);
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < fgs; ++fg)
            if (bg * fgs + fg != 0)
                init_extended_pair(bg * fgs + fg, number[static_cast<std::size_t>(fg)],
                                   number[static_cast<std::size_t>(bg)]);
    return colours;
}

// Every signal the backend takes over while it owns the terminal.
std::vector<int> handled_signals()
{
    std::vector<int> sigs = stop_signals();
    sigs.insert(sigs.end(), screen_signals.begin(), screen_signals.end());
    sigs.insert(sigs.end(), crash_signals.begin(), crash_signals.end());
    return sigs;
}

bool same_modes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

sigset_t set_of(std::initializer_list<int> sigs)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : sigs)
        sigaddset(&set, sig);
    return set;
}

// A pseudo-terminal of the backend's own, the terminal curses is set up on:
// there it finds modes to change and a size, and what it writes meanwhile
// comes out at the main side, which reads without blocking.
struct SetupPty {
    int main = -1, side = -1;
    std::string error;

    SetupPty()
    {
        main = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (main < 0 || grantpt(main) != 0 || unlockpt(main) != 0 || ptsname_r(main, name, sizeof name) != 0 ||
            fcntl(main, F_SETFL, fcntl(main, F_GETFL) | O_NONBLOCK) != 0) {
            error = std::strerror(errno);
            return;
        }
        side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (side < 0)
            error = std::strerror(errno);
    }
    ~SetupPty()
    {
        if (side >= 0)
            close(side);
        if (main >= 0)
            close(main);
    }
    SetupPty(const SetupPty&) = delete;
    SetupPty& operator=(const SetupPty&) = delete;
};

// The real terminal's size; false when it cannot be had.
bool terminal_size(winsize& ws)
{
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
}

}  // namespace

struct TerminalBackend::State {
    SCREEN* scr = nullptr;
    bool active = false;  // curses owns the terminal and the signals are caught
    bool utf8 = false;
    Colours colours = Colours::mono;
    Placement at;
    int term_cols = 0, term_rows = 0;  // the terminal size `at` was worked out for
    std::optional<KeyDecoder> decoder;
    // Since when the terminal shows less than the screens have drawn: keys
    // were handed out without an update, as more were waiting.
    std::optional<KeyDecoder::Millis> stale_since;
    std::array<Cell, cols * rows> shown{};  // what the terminal shows, valid when shown_valid
    std::array<int, 16> number{};  // colour number of each palette entry, as curses was given it
    bool shown_valid = false;
    bool clear_first = false;  // the next update starts from a cleared terminal
    UpdateWriter out;
    // Curses' output descriptor: the set-up terminal while curses starts,
    // then a memory file, which takes any amount at once and from which the
    // backend takes each update (collect).
    int curses_fd = -1;
    FILE* curses_out = nullptr;  // over curses_fd
    // The terminal opened once more for output, as a file description of
    // our own that never blocks (the shell's stays as it was); when that
    // cannot be had, standard output, written in pieces after poll.
    int out_fd = -1;
    bool out_nonblocking = false;
    std::string pending;  // what curses and `out` wrote that the terminal has not taken yet

    termios shell_modes{};   // the terminal's modes as the shell had them
    termios first_shell{};   // ... when the backend started
    termios curses_modes{};  // what curses made of first_shell for its terminal
    termios last_own{};      // what own_terminal set last
    bool set_last = false;
    bool owned = false;      // the terminal has the screens' modes

    std::vector<int> sigs = handled_signals();
    std::vector<struct sigaction> old_actions = std::vector<struct sigaction>(sigs.size());
    stack_t old_stack{};
    sigset_t old_mask{};

    // The stop and screen signals stay blocked while the program runs and
    // are let in only while it waits (wait_for_input, send), so a signal is
    // seen there and nowhere else. The crash signals are never blocked.
    void catch_signals()
    {
        sigset_t block = stop_signal_set();
        for (const int sig : screen_signals)
            sigaddset(&block, sig);
        sigprocmask(SIG_BLOCK, &block, &old_mask);
        sigset_t crashes;
        sigemptyset(&crashes);
        for (const int sig : crash_signals)
            sigaddset(&crashes, sig);
        sigprocmask(SIG_UNBLOCK, &crashes, nullptr);

        stack_t stack{};
        stack.ss_sp = crash_stack.data();
        stack.ss_size = crash_stack.size();
        sigaltstack(&stack, &old_stack);

        for (std::size_t i = 0; i < sigs.size(); ++i) {
            struct sigaction sa {};
            sigfillset(&sa.sa_mask);
            const bool crash_signal =
                std::find(crash_signals.begin(), crash_signals.end(), sigs[i]) != crash_signals.end();
            if (crash_signal) {
                sa.sa_handler = on_crash;
                sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
            } else {
                sa.sa_handler = on_signal;
            }
            sigaction(sigs[i], &sa, &old_actions[i]);
        }
    }

    void release_signals()
    {
        for (std::size_t i = 0; i < sigs.size(); ++i)
            sigaction(sigs[i], &old_actions[i], nullptr);
        sigaltstack(&old_stack, nullptr);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    }

    // The signal mask while waiting: the program's own, with the stop
    // signals let in, and the screen signals unless only a stop may cut
    // the wait short.
    sigset_t waiting_mask(bool screen_too) const
    {
        sigset_t during = old_mask;
        for (const int sig : stop_signals())
            sigdelset(&during, sig);
        if (screen_too)
            for (const int sig : screen_signals)
                sigdelset(&during, sig);
        return during;
    }

    // The terminal's modes while the screens run: the shell's, changed as
    // curses changed them for its own terminal (raw, no echo, no CR/NL
    // mapping), except that the terminal's own interrupt, quit and suspend
    // characters (as stty set them) raise their signals, flushing the queues
    // or not as stty says, and flow control stays off, so Ctrl-S cannot
    // freeze the screen.
    termios own_modes() const
    {
        termios t = shell_modes;
        const auto as_curses = [](tcflag_t now, tcflag_t before, tcflag_t curses) {
            return (now & ~(before & ~curses)) | (curses & ~before);
        };
        t.c_iflag = as_curses(t.c_iflag, first_shell.c_iflag, curses_modes.c_iflag);
        t.c_oflag = as_curses(t.c_oflag, first_shell.c_oflag, curses_modes.c_oflag);
        t.c_cflag = as_curses(t.c_cflag, first_shell.c_cflag, curses_modes.c_cflag);
        t.c_lflag = as_curses(t.c_lflag, first_shell.c_lflag, curses_modes.c_lflag);
        t.c_cc[VMIN] = curses_modes.c_cc[VMIN];
        t.c_cc[VTIME] = curses_modes.c_cc[VTIME];
        t.c_lflag |= ISIG;
        t.c_lflag = (t.c_lflag & ~NOFLSH) | (shell_modes.c_lflag & NOFLSH);
        t.c_iflag &= ~(IXON | IXOFF);
        return t;
    }

    // Sets the terminal up for the screens and arms the crash handler. The
    // modes found are the shell's (which stty may have changed while the
    // program was stopped), unless they are the ones set here last: a shell
    // that puts a stopped job's modes back before it continues it, or a
    // stop that was not ours.
    void own_terminal()
    {
        termios now{};
        if (tcgetattr(STDIN_FILENO, &now) == 0 && !(set_last && same_modes(now, last_own)))
            shell_modes = now;
        last_own = own_modes();
        set_last = true;
        tcsetattr(STDIN_FILENO, TCSANOW, &last_own);
        owned = true;
        crash.modes = shell_modes;
        crash.out_fd = out_fd;
        crash.armed = 1;
    }

    // Gives the modes back at once: output still on its way is not waited
    // for.
    void shell_terminal()
    {
        crash.armed = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
        owned = false;
    }

    // Takes in what curses has written since the last time: the memory
    // file from its start to where curses stands, which then goes back to
    // the start (what lies beyond is old and never read).
    void collect()
    {
        const off_t written = lseek(curses_fd, 0, SEEK_CUR);
        if (written <= 0)
            return;
        const std::size_t had = pending.size();
        pending.resize(had + static_cast<std::size_t>(written));
        const ssize_t n = pread(curses_fd, pending.data() + had, static_cast<std::size_t>(written), 0);
        pending.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        lseek(curses_fd, 0, SEEK_SET);
    }

    // Takes in what curses and the update writer have written for the
    // terminal, in the order they wrote it.
    void stage()
    {
        collect();
        pending += out.take();
    }

    // Lets curses bring the terminal to its picture (a clear it was asked
    // for, the "Need a" message), from plain colours; the update writer no
    // longer knows the pen or the cursor after it.
    void curses_update()
    {
        out.plain();
        stage();
        wnoutrefresh(stdscr);
        doupdate();
        clear_first = false;
        out.forget();
    }

    // Sends the terminal what is staged. With `wait`, waits for the terminal
    // to take it, with the stop signals let in (and SIGTSTP with
    // `suspend_too`); when one of them comes (or without `wait`, when the
    // terminal takes no more now) the rest is dropped. True when all of it
    // went out.
    bool flush(bool wait, bool suspend_too = false)
    {
        stage();
        std::size_t done = 0;
        const sigset_t during = [&] {
            sigset_t m = waiting_mask(false);
            if (suspend_too)
                sigdelset(&m, SIGTSTP);
            return m;
        }();
        // A write that may block waits for room first, and goes in pieces
        // small enough that a terminal with any room takes each at once.
        bool blocked = !out_nonblocking;
        while (done < pending.size()) {
            if (blocked) {
                if (caught_stop != 0 || (suspend_too && caught_suspend != 0))
                    break;
                pollfd p{out_fd, POLLOUT, 0};
                const timespec now{0, 0};
                const int r = ppoll(&p, 1, wait ? nullptr : &now, &during);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    break;
                blocked = !out_nonblocking;
            }
            const std::size_t left = pending.size() - done;
            const ssize_t n = write(out_fd, pending.data() + done, out_nonblocking ? left : std::min<std::size_t>(left, 128));
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EAGAIN)
                blocked = true;
            else if (!(n < 0 && errno == EINTR))
                break;  // the terminal is gone; the input says so
        }
        const bool all = done == pending.size();
        pending.clear();
        return all;
    }

    void prepare_crash_reset()
    {
        const std::string reset = leave_screen_string();
        crash.reset_len = std::min(reset.size(), crash.reset.size());
        std::memcpy(crash.reset.data(), reset.data(), crash.reset_len);
    }

    // How a cell shows: its pen and its glyph, UTF-8.
    Pen pen_of(Cell c) const
    {
        const Look look = look_of(c.attr, colours);
        Pen p;
        p.bold = look.bold;
        p.reverse = look.reverse;
        p.blink = look.blink;
        if (colours != Colours::mono) {
            const int per = colours == Colours::eight ? 8 : 16;
            p.fg = number[static_cast<std::size_t>(look.pair % per)];
            p.bg = number[static_cast<std::size_t>(look.pair / per)];
        }
        return p;
    }
    std::string glyph_of(Cell c) const
    {
        if (look_of(c.attr, colours).blank)
            return " ";
        if (!utf8)
            return std::string(1, ascii_glyph(c.ch));
        return con::utf8(cp437_glyph(c.ch));
    }
};

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& why)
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
    // Look the terminal up first: on a failure newterm would leave nothing
    // but a null to tell why.
    if (const std::string problem = terminfo_problem(term); !problem.empty()) {
        why = needs + problem;
        return nullptr;
    }

    std::setlocale(LC_ALL, "");
    auto b = std::make_unique<TerminalBackend>(Key{});
    State& s = *b->st_;
    const std::string cannot = "cannot start the terminal \"" + term_for_message(term) + "\"";
    const auto failed = [&](const std::string& reason) {
        why = cannot + ": " + reason;
        return nullptr;
    };
    SetupPty pty;
    if (!pty.error.empty())
        return failed(pty.error);
    if (tcgetattr(STDIN_FILENO, &s.first_shell) != 0)
        return failed(std::strerror(errno));
    s.shell_modes = s.first_shell;
    // Curses' terminal starts as the real one is, so that what curses does
    // to its modes is what the real one gets (own_modes).
    tcsetattr(pty.side, TCSANOW, &s.first_shell);
    if (winsize ws{}; terminal_size(ws))
        ioctl(pty.main, TIOCSWINSZ, &ws);
    const int screen_file = memfd_create("terminal output", MFD_CLOEXEC);
    s.curses_fd = fcntl(pty.side, F_DUPFD_CLOEXEC, 3);
    if (screen_file < 0 || s.curses_fd < 0)
        return failed(std::strerror(errno));
    s.curses_out = fdopen(s.curses_fd, "w");
    if (s.curses_out == nullptr) {
        close(screen_file);
        return failed(std::strerror(errno));
    }
    s.out_fd = ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    s.out_nonblocking = s.out_fd >= 0 && isatty(s.out_fd);
    if (!s.out_nonblocking) {
        if (s.out_fd >= 0)
            close(s.out_fd);
        s.out_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    }
    s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Caught before curses starts, so that it leaves them to us. A stop
    // signal caught once is kept until the screens end, even one that came
    // while the terminal was being given back between two runs of them.
    caught_stop = 0;
    caught_suspend = 0;
    caught_continue = 0;
    caught_resize = 0;
    s.catch_signals();
    // The size comes from the terminal itself (the set-up terminal has its
    // size), now and after each resize (present). LINES and COLUMNS left in
    // the environment describe some other moment's size: curses would take
    // them over the terminal's, so they go.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    use_tioctl(TRUE);
    s.scr = newterm(nullptr, s.curses_out, stdin);
    if (s.scr == nullptr) {
        close(screen_file);
        s.release_signals();
        why = cannot;
        return nullptr;
    }
    raw();  // on curses' terminal; own_modes lets the signal characters in
    noecho();
    nonl();  // Enter reads as 13
    tcgetattr(pty.side, &s.curses_modes);
    // From here on curses writes to the memory file; what it wrote while it
    // started is at the set-up terminal's main side, read to the end (a
    // read there waits for what is on its way).
    dup2(screen_file, s.curses_fd);
    close(screen_file);
    char buf[4096];
    for (ssize_t n; (n = read(pty.main, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0)
            s.pending.append(buf, static_cast<std::size_t>(n));
    // The keypad's application mode, which the terminal description's key
    // strings are written for. Curses only writes; the keys are read and
    // decoded here (KeyDecoder), and no update waits on them.
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    typeahead(-1);
    s.decoder.emplace(DecoderSettings{s.utf8, esc_delay_from(std::getenv("ESCDELAY")), key_strings()});
    s.colours = start_colours(s.number);
    s.out.load(s.colours != Colours::mono);
    s.prepare_crash_reset();
    s.active = true;
    s.own_terminal();
    b->relayout();
    return b;
}

TerminalBackend::TerminalBackend(Key) : st_(std::make_unique<State>()) { in_use = true; }

TerminalBackend::~TerminalBackend()
{
    restore();
    if (st_->scr != nullptr) {
        delscreen(st_->scr);
        st_->collect();
        st_->pending.clear();
    }
    if (st_->curses_out != nullptr)
        std::fclose(st_->curses_out);
    else if (st_->curses_fd >= 0)
        close(st_->curses_fd);
    if (st_->out_fd >= 0)
        close(st_->out_fd);
    in_use = false;
}

void TerminalBackend::restore()
{
    if (!st_->active)
        return;
    // A stop signal that comes while the terminal is slow to take this
    // only cuts the wait short: the program goes on as it was going to.
    give_back(true);
    st_->release_signals();
    st_->active = false;
}

void TerminalBackend::give_back(bool wait)
{
    if (!isendwin()) {
        // Plain attributes and a visible cursor, which curses does not know
        // were changed; then curses gives the rest back.
        st_->out.finish();
        st_->stage();
        endwin();
    }
    st_->flush(wait);
    st_->shell_terminal();
}

void TerminalBackend::take_over()
{
    st_->catch_signals();
    st_->active = true;
    own_again();
}

void TerminalBackend::own_again()
{
    st_->own_terminal();
    // Whatever the terminal shows now, the next update draws all of it;
    // curses sets its screen up again there too.
    relayout();
}

void TerminalBackend::suspend()
{
    caught_suspend = 0;
    give_back(true);
    if (const int sig = caught_stop; sig != 0)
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
    caught_continue = 0;
    own_again();
}

int16_t TerminalBackend::read_key(const ScreenModel& screen)
{
    State& s = *st_;
    if (!s.active)
        take_over();
    // The screens handle every key in order, but the terminal is updated
    // only when no key is waiting (and every redraw_interval_ms while they
    // keep coming): a held key or a paste costs one update, not one a key.
    for (;;) {
        wait_for_input(0);
        const KeyDecoder::Millis now = now_ms();
        const int16_t key = s.decoder->next(now);
        if (key != 0) {
            if (key == key_redraw) {
                relayout();
                continue;
            }
            if (!s.at.fits)
                continue;
            if (s.stale_since && now - *s.stale_since >= redraw_interval_ms)
                present(screen);
            if (!s.stale_since)
                s.stale_since = now;
            return key;
        }
        present(screen);
        const std::optional<KeyDecoder::Millis> until = s.decoder->deadline();
        wait_for_input(until ? std::max<KeyDecoder::Millis>(0, *until - now) : -1);
    }
}

void TerminalBackend::wait_for_input(KeyDecoder::Millis timeout_ms)
{
    const sigset_t during = st_->waiting_mask(true);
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
        if (const int sig = caught_stop; sig != 0)
            end(128 + sig, stopped_by(sig));
        if (caught_suspend != 0) {
            suspend();  // the next update draws the whole screen
            return;
        }
        if (caught_continue != 0) {
            // Continued after a stop that was not ours (SIGSTOP): the shell
            // may have drawn on the terminal and set its modes meanwhile.
            caught_continue = 0;
            own_again();
            return;
        }
        if (caught_resize != 0) {
            // The terminal may have lost what it showed, even at the same
            // size; the next update takes the new size (present).
            caught_resize = 0;
            relayout();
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

void TerminalBackend::relayout()
{
    State& s = *st_;
    s.at = place(COLS, LINES);
    s.term_cols = COLS;
    s.term_rows = LINES;
    s.out.resize(LINES, COLS);
    // The terminal may have lost what it showed (a resize, a stop, a
    // resume, Ctrl-L): the next update clears it and draws every cell,
    // whatever curses thinks is on it.
    clearok(curscr, TRUE);
    werase(stdscr);
    s.shown_valid = false;
    s.clear_first = true;
}

void TerminalBackend::present(const ScreenModel& screen)
{
    State& s = *st_;
    s.stale_since.reset();
    // A resize shows in the terminal's size, whenever it came.
    winsize ws{};
    if (terminal_size(ws) && (ws.ws_col != s.term_cols || ws.ws_row != s.term_rows)) {
        if (ws.ws_col != COLS || ws.ws_row != LINES)
            resize_term(ws.ws_row, ws.ws_col);
        relayout();
    }
    if (!s.at.fits) {
        // The message is curses' to draw, over a terminal it cleared.
        char msg[64];
        const int len = std::snprintf(msg, sizeof msg, "Need a %dx%d terminal (now %dx%d)", min_width,
                                      min_height, COLS, LINES);
        werase(stdscr);
        mvwaddnstr(stdscr, LINES / 2, std::max(0, (COLS - len) / 2), msg, COLS);
        s.curses_update();
        s.out.show_cursor(false);
        deliver();
        return;
    }
    if (s.clear_first) {
        // curses clears the terminal (and puts it in program mode again
        // after it was given back); every cell is drawn below.
        s.curses_update();
    }
    // The cells that changed, a run of equal ones at a time; a short gap
    // of unchanged cells in the pen at hand is written over rather than
    // jumped.
    for (int y = 1; y <= s.at.rows_shown; ++y) {
        const int row = s.at.top + y - 1;
        auto changed = [&](int x) { return !s.shown_valid || screen.at(x, y) != s.shown[(y - 1) * cols + (x - 1)]; };
        int x = 1;
        while (x <= cols) {
            if (!changed(x)) {
                ++x;
                continue;
            }
            const Cell c = screen.at(x, y);
            const Pen pen = s.pen_of(c);
            const std::string glyph = s.glyph_of(c);
            const int from = s.out.cursor_col(row) - s.at.left + 1;  // the cursor's cell in the model
            if (from >= 1 && from < x) {
                const Pen gap = s.pen_of(screen.at(from, y));
                std::size_t bytes = 0;
                bool same_pen = true;
                for (int g = from; g < x && same_pen; ++g) {
                    same_pen = s.pen_of(screen.at(g, y)) == gap;
                    bytes += s.glyph_of(screen.at(g, y)).size();
                }
                if (same_pen && s.out.rewrite_is_cheaper(row, s.at.left + x - 1, gap, bytes))
                    for (int g = from; g < x; ++g)
                        s.out.put(row, s.at.left + g - 1, gap, s.glyph_of(screen.at(g, y)));
            }
            int n = 1;
            while (x + n <= cols && changed(x + n) && screen.at(x + n, y) == c)
                ++n;
            s.out.put(row, s.at.left + x - 1, pen, glyph, n);
            for (int i = 0; i < n; ++i)
                s.shown[(y - 1) * cols + (x + i - 1)] = c;
            x += n;
        }
    }
    s.shown_valid = true;
    const bool visible = screen.cursor_visible && screen.cy <= s.at.rows_shown;
    if (visible)
        s.out.move(s.at.top + screen.cy - 1, s.at.left + std::min(screen.cx, cols) - 1);
    s.out.show_cursor(visible);
    deliver();
}

void TerminalBackend::deliver()
{
    if (!st_->flush(true, true)) {
        // The rest of the update is dropped: the terminal does not show what
        // curses and the update writer think it does.
        relayout();
        if (const int sig = caught_stop; sig != 0)
            end(128 + sig, stopped_by(sig));
    }
}

void TerminalBackend::end(int status, const std::string& why)
{
    // Nothing more is waited for: the rest of a frame is dropped and the
    // modes go back at once, however slow the terminal is to take output.
    if (st_->active) {
        if (st_->owned)  // else given back already, on the way to a stop
            give_back(false);
        st_->release_signals();
        st_->active = false;
    }
    throw ConsoleEnded(status, why);
}

}  // namespace con
