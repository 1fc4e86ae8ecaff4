// SPDX-License-Identifier: MIT
// Fuzz target for the key decoder. Any byte stream, in any chunks, gives
// only key codes the console hands out and never holds more than one
// sequence's worth of bytes. And the input read as a script, a stream of
// known key sequences with unknown sequences and invalid bytes mixed in,
// split at any byte with pauses shorter than the escape delay, gives exactly
// the known keys in order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "console/keycodes.h"
#include "tests/test_support.h"

namespace {

using testsupport::Chunk;

bool is_console_key(int16_t k)
{
    if (k >= 1 && k <= 126)
        return true;
    if (k == con::key_shift_tab || (k >= con::key_f(1) && k <= con::key_f(10)))
        return true;
    for (const int16_t e : {con::key_home, con::key_up, con::key_pgup, con::key_left, con::key_right, con::key_end,
                            con::key_down, con::key_pgdn, con::key_insert, con::key_delete})
        if (k == e)
            return true;
    return false;
}

struct Known {
    const char* bytes;
    int16_t key;
};

const Known known[] = {
    {"a", 'a'}, {"Z", 'Z'}, {"7", '7'}, {"-", '-'}, {"[", '['}, {"O", 'O'}, {"\t", con::key_tab},
    {"\r", con::key_enter}, {"\n", con::key_enter}, {"\x7f", con::key_backspace}, {"\b", con::key_backspace},
    {"\x03", 3}, {"\x1b[A", con::key_up}, {"\x1bOB", con::key_down}, {"\x1b[1;2B", con::key_down},
    {"\x1b[1;5A", con::key_up}, {"\x1b[5~", con::key_pgup}, {"\x1b[6;3~", con::key_pgdn}, {"\x1b[Z", con::key_shift_tab},
    {"\x1bOM", con::key_enter}, {"\x1bOu", '5'}, {"\x1b[a", con::key_up}, {"\x1bOd", con::key_left},
    {"\x1b[1~", con::key_home}, {"\x1b[[A", con::key_f(1)}, {"\x1bOP", con::key_f(1)}, {"\x1b[21~", con::key_f(10)},
    {"\x1b[6^", con::key_pgdn}, {"\x1b[P", con::key_delete}, {"\x1b[4h", con::key_insert},
};

const char* const unknown[] = {
    "\x1bx", "\0331", "\x1bZ", "\x1b\r", "\x1b[99;1x", "\x1b[?1;2c", "\x1b[<0;10;5M", "\x1b[<64;3;3m",
    "\x1b[I", "\x1b[O", "\x1b[200~", "\x1b[201~", "\x1b[24~", "\x1b[97;5u", "\x1b[27;5;9~", "\x1bO~",
    "\x1b]11;rgb:0000/0000/0000\x07", "\x1b]0;title\x1b\\", "\x1bP1$r0m\x1b\\", "\x1b[4;2$y", "\x1b[1 q",
    "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
    "",  // NUL
};

// Reads the script: two bytes a step, the first choosing what comes, the
// second how it is split and how long the pause after it is.
void check_script(const uint8_t* data, std::size_t size)
{
    std::vector<Chunk> chunks;
    std::vector<int16_t> expected;
    bool after_esc = false;  // the last chunk is a lone ESC, which nothing may join
    const auto add = [&](const std::string& bytes, uint8_t how) {
        const int gap = how % 40;  // under the escape delay
        if ((how & 0x40) != 0) {
            for (const char c : bytes)
                chunks.push_back({std::string(1, c), gap});
        } else if ((how & 0x80) != 0 || chunks.empty() || after_esc) {
            chunks.push_back({bytes, gap});
        } else {
            chunks.back().bytes += bytes;
        }
        after_esc = false;
    };
    constexpr std::size_t n_known = sizeof known / sizeof known[0];
    constexpr std::size_t n_unknown = sizeof unknown / sizeof unknown[0];
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t what = data[i], how = data[i + 1];
        const std::size_t pick = what % (n_known + n_unknown + 4);
        if (pick < n_known) {
            add(known[pick].bytes, how);
            expected.push_back(known[pick].key);
        } else if (pick < n_known + n_unknown) {
            const std::size_t u = pick - n_known;
            add(*unknown[u] == '\0' ? std::string(1, '\0') : std::string(unknown[u]), how);
        } else if (pick == n_known + n_unknown) {
            // A byte that is no character: a stray continuation, an unused
            // lead byte, or a lead byte cut short by what follows.
            add(std::string(1, static_cast<char>(0x80 | (how & 0x7F))), 0x80);
        } else if (pick == n_known + n_unknown + 1) {
            // An X10 mouse report: three bytes of any value from 32 up.
            std::string m = "\x1b[M";
            for (int k = 0; k < 3; ++k)
                m += static_cast<char>(0x20 + (how * (k + 7)) % 0xE0);
            add(m, how & 0xC0);
        } else if (pick == n_known + n_unknown + 2) {
            // An unknown CSI of any length.
            add("\x1b[" + std::string(how, '1') + "y", 0);
        } else {
            // Esc alone: the pause after it is longer than the escape delay.
            chunks.push_back({"\x1b", con::default_esc_delay_ms + 20});
            expected.push_back(con::key_esc);
            after_esc = true;
        }
    }
    con::KeyDecoder d({});
    const std::vector<int16_t> got = testsupport::decode_chunks(d, chunks);
    if (got != expected) {
        for (const Chunk& c : chunks) {
            for (const char ch : c.bytes)
                std::fprintf(stderr, "%02x ", static_cast<uint8_t>(ch));
            std::fprintf(stderr, "| %d ms\n", c.gap_ms);
        }
        std::fprintf(stderr, "expected");
        for (const int16_t k : expected)
            std::fprintf(stderr, " %d", k);
        std::fprintf(stderr, "\ngot     ");
        for (const int16_t k : got)
            std::fprintf(stderr, " %d", k);
        std::fprintf(stderr, "\n");
        std::abort();
    }
}

void check_any(const uint8_t* data, std::size_t size, bool utf8)
{
    con::DecoderSettings settings;
    settings.utf8 = utf8;
    settings.strings = {{"\x1b[L", con::key_insert}, {"\x1b\t", con::key_shift_tab}};
    con::KeyDecoder d(settings);
    con::KeyDecoder::Millis t = 0;
    std::size_t i = 0;
    while (i < size) {
        // The first byte of each chunk is its length and the pause before it.
        const std::size_t len = 1 + data[i] % 16;
        t += data[i] % 7 == 0 ? 2000 : data[i] % 50;
        ++i;
        const std::size_t take = std::min(len, size - i);
        d.push(std::string(reinterpret_cast<const char*>(data + i), take), t);
        i += take;
        for (int16_t k; (k = d.next(t)) != 0;)
            if (!is_console_key(k))
                std::abort();
        if (d.held() > 600)
            std::abort();
    }
    for (int rounds = 0; d.deadline(); ++rounds) {
        t = std::max(t, *d.deadline());
        for (int16_t k; (k = d.next(t)) != 0;)
            if (!is_console_key(k))
                std::abort();
        if (rounds > 1000)
            std::abort();  // what is held must be given up in time
    }
    if (d.held() != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    check_any(data, size, true);
    check_any(data, size, false);
    check_script(data, size);
    return 0;
}
