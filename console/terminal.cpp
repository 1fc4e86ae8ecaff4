#include "console/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <optional>

#include "console/glyphs.h"
#include "console/input.h"
#include "console/palette.h"
#include "console/terminfo.h"
#include "console/update_writer.h"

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

volatile std::sig_atomic_t caught = 0;

void on_stop_signal(int sig) { caught = sig; }

std::string signal_name(int sig)
{
    switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal " + std::to_string(sig);
    }
}

const std::string input_ended = "rastedit: the terminal went away";

// One terminal, so one backend at a time.
bool in_use = false;

// Ctrl-L draws the whole screen again; the screens never see it.
constexpr int16_t key_redraw = 12;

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

}  // namespace

struct TerminalBackend::State {
    SCREEN* scr = nullptr;
    bool active = false;  // curses owns the terminal and the stop signals are caught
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
    std::array<struct sigaction, stop_signals.size()> old_actions{};
    sigset_t old_mask{};

    // The stop signals stay blocked while the program runs and are let in
    // only while it waits for input (wait_for_input), so a signal is seen
    // there and nowhere else.
    void catch_signals()
    {
        sigset_t block;
        sigemptyset(&block);
        for (const int sig : stop_signals)
            sigaddset(&block, sig);
        sigprocmask(SIG_BLOCK, &block, &old_mask);
        caught = 0;
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < stop_signals.size(); ++i)
            sigaction(stop_signals[i], &sa, &old_actions[i]);
    }

    void release_signals()
    {
        for (std::size_t i = 0; i < stop_signals.size(); ++i)
            sigaction(stop_signals[i], &old_actions[i], nullptr);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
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
        const char32_t g = cp437_glyph(c.ch);
        std::string s;
        if (g < 0x80) {
            s += static_cast<char>(g);
        } else if (g < 0x800) {
            s += static_cast<char>(0xC0 | (g >> 6));
            s += static_cast<char>(0x80 | (g & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (g >> 12));
            s += static_cast<char>(0x80 | ((g >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (g & 0x3F));
        }
        return s;
    }

    // The update goes to the terminal in one piece.
    void send()
    {
        const std::string bytes = out.take();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;  // the terminal is gone; reading from it says so
            done += static_cast<std::size_t>(n);
        }
    }
};

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& why)
{
    const std::string needs = "rastedit: needs a terminal: ";
    if (in_use) {
        why = "rastedit: the terminal is in use already";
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
    s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Caught before curses starts, so that it leaves them to us.
    s.catch_signals();
    // The size comes from the terminal itself, now and after each resize.
    // LINES and COLUMNS left in the environment describe some other moment's
    // size: curses would take them over the terminal's, and after a resize
    // keep the old height, so they go.
    unsetenv("LINES");
    unsetenv("COLUMNS");
    use_tioctl(TRUE);
    s.scr = newterm(nullptr, stdout, stdin);
    if (s.scr == nullptr) {
        s.release_signals();
        why = "rastedit: cannot start the terminal \"" + term_for_message(term) + "\"";
        return nullptr;
    }
    s.active = true;
    raw();  // Ctrl-C, Ctrl-Z, Ctrl-S are keys; no signals, no flow control
    noecho();
    nonl();  // Enter reads as 13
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
    b->relayout();
    return b;
}

TerminalBackend::TerminalBackend(Key) : st_(std::make_unique<State>()) { in_use = true; }

TerminalBackend::~TerminalBackend()
{
    restore();
    if (st_->scr != nullptr)
        delscreen(st_->scr);
    in_use = false;
}

void TerminalBackend::restore()
{
    if (!st_->active)
        return;
    // Plain attributes and a visible cursor, which curses does not know
    // were changed; then curses gives the rest back.
    st_->out.finish();
    st_->send();
    endwin();
    st_->release_signals();
    st_->active = false;
}

void TerminalBackend::take_over()
{
    st_->catch_signals();
    st_->active = true;
    // curses puts the terminal back in program mode at the next update.
    relayout();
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
    sigset_t during = st_->old_mask;
    for (const int sig : stop_signals)
        sigdelset(&during, sig);
    pollfd in{STDIN_FILENO, POLLIN, 0};
    timespec limit{};
    if (timeout_ms > 0) {
        limit.tv_sec = static_cast<time_t>(timeout_ms / 1000);
        limit.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    }
    const int ready = ppoll(&in, 1, timeout_ms < 0 ? nullptr : &limit, &during);
    if (ready < 0) {
        if (errno != EINTR)
            end(1, input_ended);
        if (const int sig = caught; sig != 0)
            end(128 + sig, "rastedit: stopped by " + signal_name(sig));
        // A resize or job control: the terminal may have lost what it
        // showed, even at the same size, so the next update draws it all.
        relayout();
        return;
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
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_col != s.term_cols || ws.ws_row != s.term_rows)) {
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
        s.out.plain();
        s.send();
        wnoutrefresh(stdscr);
        doupdate();
        s.clear_first = false;
        s.out.forget();
        s.out.show_cursor(false);
        s.send();
        return;
    }
    if (s.clear_first) {
        // curses clears the terminal (and puts it in program mode again
        // after it was given back); every cell is drawn below.
        s.out.plain();
        s.send();
        wnoutrefresh(stdscr);
        doupdate();
        s.clear_first = false;
        s.out.forget();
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
    s.send();
}

void TerminalBackend::end(int status, const std::string& why)
{
    restore();
    throw ConsoleEnded(status, why);
}

}  // namespace con
