#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "console/keycodes.h"

namespace con {

namespace {

constexpr char esc = 0x1B;
constexpr char bel = 0x07;

// A sequence still unfinished after this many bytes is not one a terminal
// sends: it is dropped, and so is the rest of it as it comes.
constexpr std::size_t longest_sequence = 512;

uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<uint8_t>(s[i]); }

bool is_parameter(uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_string_introducer(uint8_t c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// An ASCII byte on its own: its character code, with the other forms of
// Enter (LF) and Backspace (DEL) folded in. NUL is no key; the other control
// bytes are keys without a meaning (Ctrl-C is 3).
int16_t plain_key(uint8_t c)
{
    switch (c) {
    case 0:
        return 0;
    case 10:
        return key_enter;
    case 127:
        return key_backspace;
    default:
        return static_cast<int16_t>(c);
    }
}

// The numbers of a CSI sequence's parameters ("1;5" gives 1, 5; an empty
// one is 0). False when they are not plain numbers (a private marker such
// as < or ?, sub-parameters, intermediate bytes).
bool numbers(std::string_view body, std::vector<int>& out)
{
    out.clear();
    if (body.empty())
        return true;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = std::min(body.find(';', from), body.size());
        int n = 0;
        const std::string_view part = body.substr(from, end - from);
        if (!part.empty()) {
            const auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
            if (ec != std::errc{} || p != part.data() + part.size())
                return false;
        }
        out.push_back(n);
        if (end == body.size())
            return true;
        from = end + 1;
    }
}

// The key of a ~ sequence's first number (vt220, xterm, rxvt, linux).
int16_t tilde_key(int n)
{
    switch (n) {
    case 1: case 7: return key_home;
    case 2: return key_insert;
    case 3: return key_delete;
    case 4: case 8: return key_end;
    case 5: return key_pgup;
    case 6: return key_pgdn;
    case 11: case 12: case 13: case 14: case 15: return key_f(n - 10);
    case 17: case 18: case 19: case 20: case 21: return key_f(n - 11);
    default: return 0;  // F11 and up, bracketed-paste markers, modifyOtherKeys
    }
}

// The key of a letter that ends a cursor or function key sequence, CSI or SS3.
int16_t letter_key(uint8_t c)
{
    switch (c) {
    case 'A': case 'a': return key_up;  // lower case: rxvt's Shift (CSI) and Ctrl (SS3) forms
    case 'B': case 'b': return key_down;
    case 'C': case 'c': return key_right;
    case 'D': case 'd': return key_left;
    case 'H': return key_home;
    case 'F': return key_end;
    case 'P': return key_f(1);
    case 'Q': return key_f(2);
    case 'R': return key_f(3);
    case 'S': return key_f(4);
    default: return 0;
    }
}

// A whole CSI sequence (ESC [ ... final), without a terminal string for it.
int16_t csi_key(std::string_view seq)
{
    const uint8_t final = byte_at(seq, seq.size() - 1);
    std::vector<int> p;
    if (!numbers(seq.substr(2, seq.size() - 3), p))
        return 0;
    switch (final) {
    case '~':
        // The number, and the xterm modifier (ESC [ 5 ; 2 ~) that is dropped.
        return p.size() == 1 || p.size() == 2 ? tilde_key(p[0]) : 0;
    case '$': case '^': case '@':
        // rxvt's Shift, Ctrl and Ctrl-Shift forms of the ~ keys.
        return p.size() == 1 ? tilde_key(p[0]) : 0;
    case 'Z':
        return p.empty() || (p.size() == 2 && p[0] <= 1) ? key_shift_tab : 0;
    case 'a': case 'b': case 'c': case 'd':
        return p.empty() ? letter_key(final) : 0;
    default:
        // ESC [ A, or with the xterm modifier: ESC [ 1 ; 2 A.
        if (p.empty() || (p.size() == 2 && p[0] <= 1))
            return letter_key(final);
        return 0;
    }
}

// A whole SS3 sequence (ESC O, old modifier digits, the final byte).
int16_t ss3_key(std::string_view seq)
{
    const uint8_t final = byte_at(seq, seq.size() - 1);
    if (final == 'M')
        return key_enter;  // keypad Enter
    // The keypad in application mode: * + , - . / and the digits.
    if (final >= 'j' && final <= 'y')
        return static_cast<int16_t>("*+,-./0123456789"[final - 'j']);
    if (final == 'X')
        return '=';
    return letter_key(final);
}

}  // namespace

std::span<const KeyCapability> key_capabilities()
{
    static constexpr std::array<KeyCapability, 23> caps = {{
        {"kcuu1", key_up},      {"kcud1", key_down},     {"kcub1", key_left},     {"kcuf1", key_right},
        {"kpp", key_pgup},      {"knp", key_pgdn},       {"khome", key_home},     {"kend", key_end},
        {"kich1", key_insert},  {"kdch1", key_delete},   {"kcbt", key_shift_tab}, {"kent", key_enter},
        {"kbs", key_backspace}, {"kf1", key_f(1)},       {"kf2", key_f(2)},       {"kf3", key_f(3)},
        {"kf4", key_f(4)},      {"kf5", key_f(5)},       {"kf6", key_f(6)},       {"kf7", key_f(7)},
        {"kf8", key_f(8)},      {"kf9", key_f(9)},       {"kf10", key_f(10)},
    }};
    return caps;
}

int esc_delay_from(const char* value)
{
    if (value == nullptr || *value == '\0')
        return default_esc_delay_ms;
    const std::string_view v(value);
    int ms = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
    if (ec != std::errc{} || p != v.data() + v.size() || ms < 0 || ms > 60000)
        return default_esc_delay_ms;
    return ms;
}

// What the bytes at the front of the buffer are.
struct KeyDecoder::Step {
    enum Kind {
        whole,    // `len` bytes are one thing: `key`, or 0 for no key
        waiting,  // the front is a started thing, all of the buffer
    } kind = whole;
    std::size_t len = 0;
    int16_t key = 0;
    // For waiting: how long after the last byte, and what happens then.
    int wait_ms = 0;
    enum GiveUp {
        as_esc,           // a lone ESC: the Esc key
        drop,             // a cut sequence or character: dropped
        drop_introducer,  // an unfinished string: ESC and its introducer are Alt-x, the rest is read again
    } give_up = drop;
    Skip skip = Skip::none;  // what to skip when it grows too long
};

KeyDecoder::KeyDecoder(DecoderSettings settings) : settings_(std::move(settings)) {}

void KeyDecoder::push(std::string_view bytes, Millis now)
{
    if (bytes.empty())
        return;
    buf_.append(bytes);
    last_byte_ = now;
}

int16_t KeyDecoder::lookup(std::string_view seq, int16_t fallback) const
{
    for (const KeyString& k : settings_.strings)
        if (k.bytes == seq)
            return k.key;
    return fallback;
}

KeyDecoder::Step KeyDecoder::step() const
{
    const std::string_view b = buf_;
    const int seq_wait = std::max(settings_.esc_delay_ms, sequence_wait_ms);
    const auto whole = [](std::size_t len, int16_t key) { return Step{Step::whole, len, key}; };
    const auto waiting = [](int wait, Step::GiveUp g, Skip skip = Skip::none) {
        return Step{Step::waiting, 0, 0, wait, g, skip};
    };
    const uint8_t c0 = byte_at(b, 0);

    if (c0 >= 0x80) {
        if (!settings_.utf8)
            return whole(1, 0);
        // A character beyond ASCII is no key; the question is only how many
        // bytes it takes. Invalid bytes go as far as they are valid.
        const std::size_t n = c0 >= 0xC2 && c0 <= 0xDF ? 2 : c0 >= 0xE0 && c0 <= 0xEF ? 3 : c0 >= 0xF0 && c0 <= 0xF4 ? 4 : 0;
        if (n == 0)
            return whole(1, 0);
        for (std::size_t k = 1; k < n; ++k) {
            if (k == b.size())
                return waiting(settings_.esc_delay_ms, Step::drop);
            uint8_t lo = 0x80, hi = 0xBF;
            if (k == 1) {
                if (c0 == 0xE0) lo = 0xA0;       // no overlong forms
                else if (c0 == 0xED) hi = 0x9F;  // no surrogates
                else if (c0 == 0xF0) lo = 0x90;
                else if (c0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
            }
            const uint8_t c = byte_at(b, k);
            if (c < lo || c > hi)
                return whole(k, 0);
        }
        return whole(n, 0);
    }
    if (c0 != esc)
        return whole(1, plain_key(c0));

    if (b.size() == 1)
        return waiting(settings_.esc_delay_ms, Step::as_esc);
    const uint8_t c1 = byte_at(b, 1);
    if (c1 == static_cast<uint8_t>(esc))
        return whole(1, key_esc);  // Esc, then whatever the second ESC begins
    if (c1 >= 0x80)
        return whole(1, 0);  // Alt and a character beyond ASCII: both no key
    if (c1 == '[') {
        if (b.size() == 2)
            return waiting(seq_wait, Step::drop, Skip::csi);
        const uint8_t c2 = byte_at(b, 2);
        if (c2 == 'M') {
            // An X10 mouse report: three bytes of 32 and up follow. A control
            // byte or ESC among them cuts it short; that byte is read anew.
            for (std::size_t i = 3; i < 6; ++i) {
                if (i == b.size())
                    return waiting(seq_wait, Step::drop);
                if (byte_at(b, i) < 0x20)
                    return whole(i, 0);
            }
            return whole(6, 0);
        }
        if (c2 == '[') {  // the linux console's F1..F5: ESC [ [ A..E
            if (b.size() < 4)
                return waiting(seq_wait, Step::drop);
            const uint8_t c3 = byte_at(b, 3);
            if (c3 < 0x20 || c3 > 0x7E)
                return whole(3, 0);
            const int16_t f = c3 >= 'A' && c3 <= 'E' ? key_f(c3 - 'A' + 1) : 0;
            return whole(4, lookup(b.substr(0, 4), f));
        }
        bool only_digits = true;
        for (std::size_t i = 2; i < b.size(); ++i) {
            const uint8_t c = byte_at(b, i);
            if (is_final(c) || (c == '$' && only_digits && i > 2)) {
                const std::string_view seq = b.substr(0, i + 1);
                return whole(i + 1, lookup(seq, csi_key(seq)));
            }
            if (!is_parameter(c) && !is_intermediate(c))
                return whole(i, 0);  // cut short by a control byte or ESC: dropped, that byte read anew
            only_digits = only_digits && is_digit(c);
        }
        return waiting(seq_wait, Step::drop, Skip::csi);
    }
    if (c1 == 'O') {
        for (std::size_t i = 2; i < b.size(); ++i) {
            const uint8_t c = byte_at(b, i);
            if (is_digit(c) || c == ';')
                continue;
            if (c >= 0x20 && c <= 0x7E) {
                const std::string_view seq = b.substr(0, i + 1);
                return whole(i + 1, lookup(seq, ss3_key(seq)));
            }
            return whole(i, 0);
        }
        return waiting(seq_wait, Step::drop, Skip::csi);
    }
    if (is_string_introducer(c1)) {
        for (std::size_t i = 2; i < b.size(); ++i) {
            const uint8_t c = byte_at(b, i);
            if (c == static_cast<uint8_t>(bel))
                return whole(i + 1, 0);
            if (c == static_cast<uint8_t>(esc)) {
                if (i + 1 == b.size())
                    break;
                if (b[i + 1] == '\\')
                    return whole(i + 2, 0);
                return whole(2, 0);  // not a string after all: Alt-x, the rest read anew
            }
            if (c < 0x20 || c == 0x7F)
                return whole(2, 0);
        }
        return waiting(seq_wait, Step::drop_introducer, Skip::string);
    }
    // ESC and one more key: Alt-x, unless the terminal's description has
    // that string for a key.
    return whole(2, lookup(b.substr(0, 2), 0));
}

int16_t KeyDecoder::next(Millis now)
{
    const int seq_wait = std::max(settings_.esc_delay_ms, sequence_wait_ms);
    for (;;) {
        // The rest of an overlong sequence, as far as it has come.
        while (skip_ != Skip::none && !buf_.empty()) {
            const uint8_t c = byte_at(buf_, 0);
            if (skip_ == Skip::csi) {
                if (!is_parameter(c) && !is_intermediate(c)) {
                    skip_ = Skip::none;
                    if (is_final(c))
                        buf_.erase(0, 1);
                    break;
                }
            } else if (string_esc_) {
                string_esc_ = false;
                if (c == '\\') {
                    skip_ = Skip::none;
                    buf_.erase(0, 1);
                    break;
                }
                continue;  // ESC and something else: read that again as part of the string
            } else if (c == static_cast<uint8_t>(bel)) {
                skip_ = Skip::none;
                buf_.erase(0, 1);
                break;
            } else if (c == static_cast<uint8_t>(esc)) {
                string_esc_ = true;
            }
            buf_.erase(0, 1);
        }
        if (skip_ != Skip::none) {
            if (now - last_byte_ >= seq_wait)
                skip_ = Skip::none;
            return 0;
        }
        if (buf_.empty())
            return 0;
        const Step s = step();
        if (s.kind == Step::whole) {
            buf_.erase(0, s.len);
            if (s.key != 0)
                return s.key;
            continue;
        }
        if (buf_.size() > longest_sequence && s.skip != Skip::none) {
            buf_.clear();
            skip_ = s.skip;
            string_esc_ = false;
            continue;
        }
        if (now - last_byte_ < s.wait_ms)
            return 0;
        switch (s.give_up) {
        case Step::as_esc:
            buf_.erase(0, 1);
            return key_esc;
        case Step::drop:
            buf_.clear();
            break;
        case Step::drop_introducer:
            buf_.erase(0, 2);
            break;
        }
    }
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const
{
    if (skip_ != Skip::none)
        return last_byte_ + std::max(settings_.esc_delay_ms, sequence_wait_ms);
    if (buf_.empty())
        return std::nullopt;
    const Step s = step();
    return s.kind == Step::waiting ? last_byte_ + s.wait_ms : last_byte_;
}

}  // namespace con
