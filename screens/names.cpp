// SPDX-License-Identifier: MIT
#include "screens/screens.h"

std::array<char, 16> name_text(const systems& s)
{
    std::array<char, 16> text{};
    // Bytes after an early zero are copied too; C-string readers stop before them.
    for (std::size_t i = 0; i < s.hw.size(); ++i)
        text[i] = static_cast<char>(s.hw[i]);
    return text;
}
