// SPDX-License-Identifier: MIT
// The console calls with nothing behind them: linked in place of the console
// model, they leave the screens' own logic as the only work done per key.
// getch still reads keys from the backend and folds extended keys.
#include "console/console.h"

namespace con {

namespace {

ScreenModel model;
Backend* backend = nullptr;
KeyHalves halves;

}  // namespace

std::string ScreenModel::text(int, int, int) const { return {}; }
ScreenModel& screen() { return model; }
void reset() { halves.clear(); }
void use_backend(Backend* b) { backend = b; }
void textmode(int16_t) {}
void _setcursortype(int16_t) {}
void textcolor(int16_t) {}
void textbackground(int16_t) {}
void window(int16_t, int16_t, int16_t, int16_t) {}
void gotoxy(int16_t, int16_t) {}
void clrscr() {}
void clreol() {}
void cprintf(const char*) {}
void plain(const char*) {}
void plain(int32_t) {}

int16_t getch()
{
    return halves.next([] { return backend->read_key(model); });
}

}  // namespace con
