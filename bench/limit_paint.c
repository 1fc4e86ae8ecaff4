// SPDX-License-Identifier: MIT
/* The limit the editor is measured against: the least a program can do to
 * show the same screen as the minimal ncursesw program (baseline_paint.c),
 * with raw xterm escape sequences and no terminal description. It sets the
 * terminal's modes, writes the 40x25 brown screen with its yellow title in
 * one write, waits for one key and gives the terminal back.
 *   limit_paint             one key ends it
 *   limit_paint --reply N   answers every read with one write of N bytes,
 *                           until the input ends: the least a key costs */
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static char frame[8192];
static size_t used;

static void add(const char* s)
{
    size_t n = strlen(s);
    memcpy(frame + used, s, n);
    used += n;
}

int main(int argc, char** argv)
{
    long reply = argc > 2 && strcmp(argv[1], "--reply") == 0 ? atol(argv[2]) : -1;
    struct termios shell, screen;
    tcgetattr(0, &shell);
    screen = shell;
    screen.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    screen.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | IXOFF);
    screen.c_cc[VMIN] = 1;
    screen.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &screen);

    /* Alternate screen, keypad, cleared, cursor hidden; brown background
     * (the terminal's colour 3) and bright yellow text (11). */
    add("\033[?1049h\033[?1h\033=\033[H\033[2J\033[?25l\033[93;43m");
    for (int y = 0; y < 25; ++y) {
        char move[16] = "\033[";
        char* p = move + 2;
        if (y + 1 >= 10)
            *p++ = (char)('0' + (y + 1) / 10);
        *p++ = (char)('0' + (y + 1) % 10);
        memcpy(p, ";1H", 4);
        add(move);
        add(y == 1 ? "  TOLVERANDIX BASIC SET EDITOR          " : "                                        ");
    }
    if (write(1, frame, used) < 0)
        return 1;

    static char in[4096], out[65536];
    if (reply > (long)sizeof out)
        reply = sizeof out;
    memset(out, ' ', sizeof out);
    struct pollfd p = {0, POLLIN, 0};
    for (;;) {
        if (poll(&p, 1, -1) < 0)
            continue;
        if (read(0, in, sizeof in) <= 0 || reply < 0)
            break;
        if (write(1, out, (size_t)reply) < 0)
            break;
    }

    static const char leave[] = "\033[39;49m\033[m\033[?1l\033>\033[?25h\033[?1049l";
    if (write(1, leave, sizeof leave - 1) < 0)
        return 1;
    tcsetattr(0, TCSANOW, &shell);
    return 0;
}
