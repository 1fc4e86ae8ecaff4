#pragma once
// The terminal backend: shows the console model on the user's terminal and
// reads keys from it. The screens never see curses; they draw into the
// model, and at each key read the backend sends the terminal the cells that
// changed since the last one, in a single update that it writes itself from
// the terminal description (UpdateWriter). ncursesw clears it for a full
// repaint and leaves its screen when it is given back; the terminal's modes
// are the backend's to set (below).
//
//     std::string why;
//     auto term = con::TerminalBackend::open(why);
//     if (!term) { std::fprintf(stderr, "prog: %s\n", why.c_str()); return 1; }
//     con::use_backend(term.get());
//     try { ...screens... } catch (const con::ConsoleEnded& e) { ...e.what(), e.status... }
//
// textmode(3) gives the terminal back (restore); so does the destructor when
// that has not happened, and so does every ConsoleEnded before it is thrown.
// A fault (terminal/signals.h, crash_signals) gives it back from its signal
// handler. Messages (open's `why`, ConsoleEnded::what) say what happened;
// the program adds who is speaking.
//
// Curses is set up on a pseudo-terminal of the backend's own and then
// writes into a memory file; the backend passes each update on to the real
// terminal without ever blocking there, and sets the real terminal's modes
// and tells curses its size itself.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "terminal/key_decoder.h"
#include "terminal/signals.h"

namespace con {

// How cell colours reach the terminal.
enum class Colours {
    mono,        // no colours: black backgrounds (every highlight) as reverse video
    eight,       // 8 colours: bright foregrounds as bold
    sixteen,     // the terminal's 16 colours, whatever its palette makes of them
    palette256,  // each colour as the nearest entry of the xterm 256-colour palette
    direct,      // each colour as its exact RGB
};

// The curses colour number of palette entry `colour` (0..15) among the
// terminal's 16 colours; the curses order of the first eight differs (red
// and blue, brown and cyan trade places).
int curses_colour(int colour);

// The colour number curses is given for palette entry `colour` (0..15) on
// a terminal of kind `colours`: as curses_colour on 8 and 16 colours, the
// nearest xterm 256-colour entry (nearest_xterm256) on 256, the packed RGB
// on direct colour. Mono has none (-1).
int terminal_colour(int colour, Colours colours);

// How one attribute byte shows on the terminal.
struct Look {
    int16_t pair = 0;  // colour pair: background * 8 (eight) or 16 (more) + foreground; 0 on mono
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool blank = false;  // text colour equals background: the character is not seen
    bool operator==(const Look&) const = default;
};
Look look_of(uint8_t attr, Colours colours);

// Where the 40x25 screen stands on a terminal of width x height cells:
// centred, with row 25 (which the screens leave blank) cropped on a 24-row
// terminal. A smaller terminal cannot show it.
struct Placement {
    bool fits = false;
    int left = 0, top = 0;  // terminal column and row (from 0) of the screen's top-left cell
    int rows_shown = 0;     // 25, or 24 when row 25 is cropped
    bool operator==(const Placement&) const = default;
};
Placement place(int width, int height);

// The smallest terminal the screen fits on.
inline constexpr int min_width = cols;
inline constexpr int min_height = rows - 1;

class TerminalBackend : public Backend {
    struct Key {
        explicit Key() = default;
    };

public:
    // Takes over the controlling terminal (standard input and output). When
    // there is none to use (not a terminal, TERM unset or unknown, a terminal
    // that cannot place the cursor) it returns null and sets `why` to a
    // one-line message, without having written anything to the terminal.
    static std::unique_ptr<TerminalBackend> open(std::string& why);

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
    // visible cursor, the signals as they were. A read_key after this takes
    // the terminal over again.
    void restore() override;

private:
    struct State;
    std::unique_ptr<State> st_;

    void take_over();
    // The terminal's modes set for the screens, and the whole screen drawn
    // at the next update (for the size the terminal has then): after a
    // give-back or a stop.
    void own_again();
    // endwin, its output sent (waiting for the terminal with `wait`, until a
    // stop signal), the shell's modes back at once.
    void give_back(bool wait);
    // SIGTSTP: gives the terminal back, stops, and takes it again once
    // continued.
    void suspend();
    void present(const ScreenModel& screen);
    // Sends the update; when a stop signal cuts it short, ends the run, and
    // when anything does, has the next update draw the whole screen.
    void deliver();
    // Places the screen for the terminal's size and has the next update draw
    // every cell from a cleared terminal: for a terminal that may have lost
    // what it showed (resized, resumed after a stop, Ctrl-L).
    void relayout();
    // Waits up to timeout_ms (-1: for ever, 0: not at all) for input and
    // hands what is read to the decoder; ends the run when the input ends or
    // a stop signal comes, suspends on SIGTSTP, and has the next update
    // draw the whole screen after a resize or a continue.
    void wait_for_input(KeyDecoder::Millis timeout_ms);
    [[noreturn]] void end(int status, const std::string& why);
};

}  // namespace con
