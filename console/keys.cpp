#include "console/keys.h"

#include <curses.h>

#include <array>

namespace con {

namespace {

constexpr int16_t extended(int scan) { return static_cast<int16_t>(scan << 8); }

struct KeypadKey {
    const char* seq;
    int key;
};

// What the keypad sends in application mode, and the key it stands for.
constexpr std::array<KeypadKey, 17> keypad_keys = {{
    {"\033OM", KEY_ENTER}, {"\033Oj", '*'}, {"\033Ok", '+'}, {"\033Ol", ','}, {"\033Om", '-'},
    {"\033On", '.'},       {"\033Oo", '/'}, {"\033Op", '0'}, {"\033Oq", '1'}, {"\033Or", '2'},
    {"\033Os", '3'},       {"\033Ot", '4'}, {"\033Ou", '5'}, {"\033Ov", '6'}, {"\033Ow", '7'},
    {"\033Ox", '8'},       {"\033Oy", '9'},
}};

}  // namespace

int16_t fold_char(uint32_t ch)
{
    switch (ch) {
    case 10:   // a terminal that sends LF for Enter
    case 13:
        return 13;
    case 127:  // DEL: what most terminals send for Backspace
        return 8;
    default:
        // Control bytes are keys of their own (Ctrl-C is 3, a key without a
        // meaning). 0 is not a key, and neither is any character beyond
        // ASCII: the screens take letters and digits only.
        return ch >= 1 && ch <= 126 ? static_cast<int16_t>(ch) : 0;
    }
}

int16_t fold_keycode(int key)
{
    if (key >= KEY_F(1) && key <= KEY_F(10))
        return extended(0x3B + key - KEY_F(1));
    switch (key) {
    case KEY_ENTER:
        return 13;
    case KEY_BACKSPACE:
        return 8;
    case KEY_BTAB:
        return extended(0x0F);
    case KEY_HOME:
        return extended(0x47);
    case KEY_UP:
        return extended(0x48);
    case KEY_PPAGE:
        return extended(0x49);
    case KEY_LEFT:
        return extended(0x4B);
    case KEY_RIGHT:
        return extended(0x4D);
    case KEY_END:
        return extended(0x4F);
    case KEY_DOWN:
        return extended(0x50);
    case KEY_NPAGE:
        return extended(0x51);
    case KEY_IC:
        return extended(0x52);
    case KEY_DC:
        return extended(0x53);
    default:
        return 0;
    }
}

void define_keypad_keys()
{
    for (const KeypadKey& k : keypad_keys)
        if (key_defined(k.seq) == 0)
            define_key(k.seq, k.key);
}

}  // namespace con
