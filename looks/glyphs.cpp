// SPDX-License-Identifier: MIT
#include "looks/glyphs.h"

#include <array>
#include <string_view>

namespace con {

namespace {

// Code page 437, sixteen bytes a row. Row 0 starts with the blank that stands
// for byte 0; rows 2..7 are ASCII; byte 255 is a no-break space.
constexpr std::array<std::u32string_view, 16> cp437 = {
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼",
    U" !\"#$%&'()*+,-./",
    U"0123456789:;<=>?",
    U"@ABCDEFGHIJKLMNO",
    U"PQRSTUVWXYZ[\\]^_",
    U"`abcdefghijklmno",
    U"pqrstuvwxyz{|}~⌂",
    U"ÇüéâäàåçêëèïîìÄÅ",
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",
    U"áíóúñÑªº¿⌐¬½¼¡«»",
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧",
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
    U"αßΓπΣσµτΦΘΩδ∞φε∩",
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

static_assert([] {
    for (const auto row : cp437)
        if (row.size() != 16)
            return false;
    return true;
}());

}  // namespace

char32_t cp437_glyph(uint8_t b) { return cp437[b >> 4][b & 15]; }

char ascii_glyph(uint8_t b)
{
    if (b == 0)
        return ' ';
    return b >= 32 && b <= 126 ? static_cast<char>(b) : '?';
}

std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace con
