// The console calls with nothing behind them: linked in place of the console
// model, they leave the screens' own logic as the only work done per key.
// getch still reads keys from the backend and folds extended keys.
#include "console/console.h"

namespace con {

namespace {

ScreenModel model;
Backend* backend = nullptr;
int16_t pending_scan = 0;

}  // namespace

std::string ScreenModel::text(int, int, int) const { return {}; }
ScreenModel& screen() { return model; }
void reset() { pending_scan = 0; }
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
    if (pending_scan) {
        const int16_t scan = pending_scan;
        pending_scan = 0;
        return scan;
    }
    const int16_t key = backend->read_key(model);
    if (key & 0xFF)
        return key & 0xFF;
    pending_scan = (key >> 8) & 0xFF;
    return 0;
}

}  // namespace con
