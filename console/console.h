// SPDX-License-Identifier: MIT
#pragma once
// The text console the screens draw on: a 40x25 model of character and
// attribute cells, a window, one attribute and one shared cursor, driven by
// text-console calls. Nothing here touches a terminal; a Backend shows the
// model and reads keys when the program asks for one.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace con {

inline constexpr int cols = 40;
inline constexpr int rows = 25;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;

    bool operator==(const Cell&) const = default;
};

struct ScreenModel {
    std::array<Cell, cols * rows> cells{};
    int left = 1, top = 1, right = cols, bottom = rows;  // window, screen coordinates, inclusive
    uint8_t attr = 0x07;
    int cx = 1, cy = 1;  // cursor in screen coordinates; cx may stand at right + 1
    int mode = 3;
    bool cursor_visible = true;

    Cell& at(int x, int y) { return cells[(y - 1) * cols + (x - 1)]; }
    const Cell& at(int x, int y) const { return cells[(y - 1) * cols + (x - 1)]; }
    // The characters of `len` cells from (x, y) along the row.
    std::string text(int x, int y, int len) const;

    bool operator==(const ScreenModel&) const = default;
};

// Thrown from getch when the terminal can no longer be used: its input ended
// (terminal closed, link lost) or the program was told to stop by a signal.
// The terminal is already given back when this is thrown; what() is a
// one-line message for the user and status the exit status to end with.
struct ConsoleEnded : std::runtime_error {
    ConsoleEnded(int exit_status, const std::string& why) : std::runtime_error(why), status(exit_status) {}
    int status;
};

// Shows the model and reads keys. read_key is the only moment the user sees
// the screen: a backend draws the model there, then waits for one key.
class Backend {
public:
    virtual ~Backend() = default;
    // Returns one key code: an ordinary key is 1..255, an extended key its
    // scan code * 256. Never 0.
    virtual int16_t read_key(const ScreenModel& screen) = 0;
    // textmode(3): the program is done with the screen; give the terminal back.
    virtual void restore() {}
};

// The model every call below draws into.
ScreenModel& screen();
// Puts the model, and a half-read extended key, back to the start state.
void reset();
// The backend getch reads from; not owned.
void use_backend(Backend* b);

void textmode(int16_t m);         // 1: 40x25 colour, 3: back to the shell's screen
void _setcursortype(int16_t t);   // 0 hides the cursor
void textcolor(int16_t col);
void textbackground(int16_t col); // keeps three bits: 8 shows black
void window(int16_t l, int16_t t, int16_t r, int16_t b);
void gotoxy(int16_t x, int16_t y);  // within the window, from 1
void clrscr();
void clreol();
// Window output: the bytes of text up to its zero, in the current attribute,
// never past the window's right edge. Every byte is a character: no format
// directives, no control codes.
void cprintf(const char* text);
// Plain output: at the cursor, each cell keeping its attribute, not bounded by
// the window (only by the screen's edge).
void plain(const char* text);
void plain(int32_t n);
// One key without echo: 0..255, or 0 and then the scan code on the next call.
int16_t getch();

// getch's hand-out of the key codes read_key gives: an ordinary key as
// itself, an extended key as 0 and then, at the next call, its scan code.
class KeyHalves {
public:
    // The next code: the scan code kept from the last key, or else the
    // first half of the key `read` gives.
    template <class Read>
    int16_t next(Read read)
    {
        if (pending_ != 0) {
            const int16_t scan = pending_;
            pending_ = 0;
            return scan;
        }
        const int16_t key = read();
        if (key & 0xFF)
            return key & 0xFF;
        pending_ = (key >> 8) & 0xFF;
        return 0;
    }
    void clear() { pending_ = 0; }

private:
    int16_t pending_ = 0;  // second half of an extended key
};

}  // namespace con
