// SPDX-License-Identifier: MIT
#include "rastdat/text.h"

#include <algorithm>

namespace rastdat {

namespace {

constexpr char digits[] = "0123456789abcdef";

// Returns -1 for a character that is no hex digit, so callers test the sign; 'b' and 'B' both give
// 11.
int nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string hex_of(std::span<const uint8_t> bytes)
{
    // Sized in full first, as byte k is written straight to places 2k and 2k + 1.
    std::string s(bytes.size() * 2, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        s[2 * k] = digits[bytes[k] >> 4];
        s[2 * k + 1] = digits[bytes[k] & 15];
    }
    return s;
}

std::optional<std::vector<uint8_t>> bytes_of_hex(std::string_view hex)
{
    // Refusing an odd length here keeps hex[i + 1] in range below. An empty text passes and gives
    // an empty vector, not nullopt.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        // Both digits are tested before they are combined, since a -1 would otherwise fold into a
        // wrong byte.
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

bool printable(std::span<const uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 0x20 && b <= 0x7e; });
}

std::optional<std::string> not_utf8_text(std::span<const uint8_t> bytes)
{
    // UTF-16 has a NUL in every ASCII character.
    const bool utf16 = bytes.size() >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    // Without a byte order mark, a NUL among the first four bytes counts as UTF-16. A lone NUL
    // byte is too short for that and gets the message below.
    if (utf16 || (nul != bytes.end() && nul - bytes.begin() < 4 && bytes.size() >= 2))
        return "UTF-16 text: save it as UTF-8";
    if (nul != bytes.end()) {
        const auto at = static_cast<std::size_t>(nul - bytes.begin());
        return "line " + std::to_string(1 + std::count(bytes.begin(), nul, uint8_t{'\n'})) + ": a NUL byte (byte " +
               std::to_string(at) + "): not text";
    }
    return std::nullopt;
}

std::string safe(std::span<const uint8_t> bytes)
{
    std::string s;
    for (const uint8_t b : bytes) {
        // Doubled so that a backslash in the input cannot be mistaken for the start of an escaped
        // byte.
        if (b == '\\') {
            s += "\\\\";
        } else if (b >= 0x20 && b <= 0x7e) {
            s += static_cast<char>(b);
        } else {
            s += "\\x";
            s += digits[b >> 4];
            s += digits[b & 15];
        }
    }
    return s;
}

std::string safe(std::string_view text)
{
    return safe(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> name_bytes(const systems& s)
{
    // When hw holds no zero, end is hw.end() and the whole array is the name.
    const auto end = std::find(s.hw.begin(), s.hw.end(), uint8_t{0});
    return {s.hw.begin(), end};
}

std::string readable(std::string_view text, std::size_t most)
{
    if (text.size() <= most)
        return safe(text);
    // Cut before escaping, so no escape is split; the result can therefore be longer than `most`.
    return safe(text.substr(0, most)) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string_view without_bom(std::string_view text)
{
    return text.starts_with("\xef\xbb\xbf") ? text.substr(3) : text;
}

bool reads_as_text(std::span<const uint8_t> bytes)
{
    for (std::size_t k = 0; k < bytes.size();) {
        const uint8_t b = bytes[k];
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f)
                return false;
            ++k;
            continue;
        }
        // A lead byte and its continuation bytes (10xxxxxx); no overlong
        // two-byte form, nothing past U+10FFFF. A character cut by the end
        // of `bytes` (a part of a text) still reads as text.
        const std::size_t n = b >= 0xc2 && b <= 0xdf ? 1 : b >= 0xe0 && b <= 0xef ? 2 : b >= 0xf0 && b <= 0xf4 ? 3 : 0;
        if (n == 0)
            return false;
        // For a text ending in e2 82, n is 2: 82 is checked, the missing third byte is not, and k
        // passes the end.
        for (std::size_t j = 1; j <= n && k + j < bytes.size(); ++j)
            if ((bytes[k + j] & 0xc0) != 0x80)
                return false;
        k += n + 1;
    }
    return true;
}

}  // namespace rastdat
