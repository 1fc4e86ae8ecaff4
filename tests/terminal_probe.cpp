// SPDX-License-Identifier: MIT
// A small program on the console layer and the terminal backend, driven by
// the end-to-end console tests through a real terminal. It draws, on every
// key, like the screens do:
//
//   row 1        "PROBE" from column 1, "|" in column 40
//   rows 3..10   the colours: row 3 + b, column 1 + f holds the hex digit of
//                f in text colour f on background b (f 0..15, b 0..7)
//   rows 12..19  every byte 0..255 as a character, 32 a row from column 1:
//                row 12 + n / 32, column 1 + n % 32, light grey on blue
//   row 21       "KEY <count>: <code>", the number of keys read and the last
//                key code (0 and a scan code folded into scan * 256)
//   row 22       "LAST" and the last four key codes, the latest last
//   row 24       "ROW24"; row 25 "ROW25", which it counts as blank: a
//                terminal of 24 rows shows it cut off, a smaller one the
//                size message
//
// Keys: q ends through textmode(3) with status 0; r gives the terminal back
// (textmode(3)) and draws again, so the next key read takes it over again;
// c shows the cursor at the end of row 21, or hides it again. Two keys are
// faults, for the crash handling: ! calls abort(), # writes to a page that
// may not be written.
//
// --pidfile PATH: writes the process id there once the terminal is set up.
// --sigfile PATH: writes there how every signal the backend takes over (the
// stop, crash and screen signals) is handled and whether it is blocked, once
// before the terminal is set up and once after the backend has ended, a
// line each time.
// No terminal: "terminal_probe: " and the reason on stderr, status 1. The
// terminal ending under it (input gone, a stop signal): "terminal_probe: "
// and the message on stderr, the status it carries.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/stop_signals.h"
#include "console/console.h"
#include "terminal/signals.h"
#include "terminal/backend.h"

namespace {

const char* const program = "terminal_probe";
// Row 25 is no more than a mark of where the screen is cut.
constexpr int rows_in_use = 24;

int keys_read = 0;
int16_t last_key = 0;
std::array<int16_t, 4> history{};
bool cursor_on = false;
// A write to a page that may not be written: a real fault, and one that no
// sanitizer reports first as undefined behaviour.
void write_to_a_locked_page()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
        *static_cast<volatile int*>(page) = 1;
}

void draw()
{
    con::window(1, 1, 40, 25);
    con::textbackground(0);
    con::textcolor(7);
    con::clrscr();
    con::cprintf("PROBE");
    con::gotoxy(40, 1);
    con::cprintf("|");

    for (int b = 0; b < 8; ++b)
        for (int f = 0; f < 16; ++f) {
            const char digit[2] = {"0123456789ABCDEF"[f], 0};
            con::textcolor(static_cast<int16_t>(f));
            con::textbackground(static_cast<int16_t>(b));
            con::gotoxy(static_cast<int16_t>(1 + f), static_cast<int16_t>(3 + b));
            con::cprintf(digit);
        }

    // Byte 0 ends a C string, so the bytes go into the cells directly.
    for (int n = 0; n < 256; ++n)
        con::screen().at(1 + n % 32, 12 + n / 32) = {static_cast<uint8_t>(n), 0x17};

    con::textbackground(0);
    con::textcolor(15);
    con::gotoxy(1, 21);
    std::string line = "KEY ";
    line += std::to_string(keys_read);
    line += ": ";
    line += std::to_string(last_key);
    con::cprintf(line.c_str());
    std::string last = "LAST";
    for (const int16_t k : history)
        last.append(" ").append(std::to_string(k));
    con::gotoxy(1, 22);
    con::cprintf(last.c_str());
    con::textcolor(7);
    con::gotoxy(1, 24);
    con::cprintf("ROW24");
    con::gotoxy(1, 25);
    con::cprintf("ROW25");
    con::gotoxy(static_cast<int16_t>(line.size() + 1), 21);
    con::_setcursortype(cursor_on ? 1 : 0);
}

int16_t read_key()
{
    const int16_t k = con::getch();
    return k != 0 ? k : static_cast<int16_t>(con::getch() << 8);
}

void run()
{
    con::textmode(1);
    for (;;) {
        draw();
        last_key = read_key();
        ++keys_read;
        std::copy(history.begin() + 1, history.end(), history.begin());
        history.back() = last_key;
        if (last_key == 'q')
            break;
        if (last_key == 'r') {
            con::textmode(3);
            con::textmode(1);
        }
        if (last_key == 'c')
            cursor_on = !cursor_on;
        if (last_key == '!')
            std::abort();
        if (last_key == '#')
            write_to_a_locked_page();
    }
    con::textmode(3);
}

void write_pid(const char* path)
{
    const std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
        std::fclose(f);
        std::rename(tmp.c_str(), path);
    }
}

void write_signals(const char* path)
{
    std::string line;
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    std::vector<int> sigs = base::stop_signals();
    sigs.insert(sigs.end(), con::crash_signals.begin(), con::crash_signals.end());
    sigs.insert(sigs.end(), con::screen_signals.begin(), con::screen_signals.end());
    for (const int sig : sigs) {
        struct sigaction sa {};
        sigaction(sig, nullptr, &sa);
        line += sa.sa_handler == SIG_DFL ? "default" : sa.sa_handler == SIG_IGN ? "ignored" : "caught";
        line += sigismember(&blocked, sig) ? "+blocked " : " ";
    }
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* pidfile = nullptr;
    const char* sigfile = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--pidfile") == 0)
            pidfile = argv[++i];
        else if (std::strcmp(argv[i], "--sigfile") == 0)
            sigfile = argv[++i];
    }
    if (sigfile != nullptr)
        write_signals(sigfile);

    int status = 0;
    {
        std::string why;
        auto term = con::TerminalBackend::open(why, rows_in_use);
        if (!term) {
            std::fprintf(stderr, "%s: %s\n", program, why.c_str());
            return 1;
        }
        if (pidfile != nullptr)
            write_pid(pidfile);
        con::use_backend(term.get());
        try {
            run();
        } catch (const con::ConsoleEnded& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
            status = e.status;
        }
        con::use_backend(nullptr);
    }
    if (sigfile != nullptr)
        write_signals(sigfile);
    return status;
}
