// SPDX-License-Identifier: MIT
// The key decoder: a short dispatch on the introducer of what is at the front
// of the buffer (recognise()), over one recogniser per introducer, each with
// the same contract: complete (its length, and its key or none) or partial
// (how long it waits for the rest, and what a timeout does). The key tables
// come first, as data. One file of some 490 lines: the recognisers share
// the tables, the byte classes and the result, and none is used apart.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <charconv>

#include "console/keycodes.h"

namespace con {

namespace {

// ---- The key tables -------------------------------------------------------

// The terminal description's capabilities for the console's keys.
constexpr KeyCapability capabilities[] = {
    {"kcuu1", key_up},      {"kcud1", key_down},     {"kcub1", key_left},     {"kcuf1", key_right},
    {"kpp", key_pgup},      {"knp", key_pgdn},       {"khome", key_home},     {"kend", key_end},
    {"kich1", key_insert},  {"kdch1", key_delete},   {"kcbt", key_shift_tab}, {"kent", key_enter},
    {"kbs", key_backspace}, {"kf1", key_f(1)},       {"kf2", key_f(2)},       {"kf3", key_f(3)},
    {"kf4", key_f(4)},      {"kf5", key_f(5)},       {"kf6", key_f(6)},       {"kf7", key_f(7)},
    {"kf8", key_f(8)},      {"kf9", key_f(9)},       {"kf10", key_f(10)},
};

// The first number of a CSI ~ sequence (vt220, xterm, rxvt, linux). The
// numbers left out (F11 and up, the bracketed-paste markers 200 and 201,
// modifyOtherKeys' 27) are no key.
struct NumberKey {
    int number;
    int16_t key;
};
constexpr NumberKey tilde_keys[] = {
    {1, key_home},  {7, key_home},  {2, key_insert}, {3, key_delete}, {4, key_end},   {8, key_end},
    {5, key_pgup},  {6, key_pgdn},  {11, key_f(1)},  {12, key_f(2)},  {13, key_f(3)}, {14, key_f(4)},
    {15, key_f(5)}, {17, key_f(6)}, {18, key_f(7)},  {19, key_f(8)},  {20, key_f(9)}, {21, key_f(10)},
};

struct ByteKey {
    char byte;
    int16_t key;
};
// The final letter of a cursor or function key sequence, CSI or SS3. Lower
// case: rxvt's Shift (CSI) and Ctrl (SS3) forms of the cursor keys.
constexpr ByteKey letter_keys[] = {
    {'A', key_up},    {'a', key_up},   {'B', key_down}, {'b', key_down}, {'C', key_right},
    {'c', key_right}, {'D', key_left}, {'d', key_left}, {'H', key_home}, {'F', key_end},
    {'P', key_f(1)},  {'Q', key_f(2)}, {'R', key_f(3)}, {'S', key_f(4)},
};
// The final byte of an SS3 sequence from the keypad in application mode: the
// VT100 keypad's Enter, = and its digits and signs.
constexpr ByteKey keypad_keys[] = {
    {'M', key_enter}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'},
    {'p', '0'},       {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'},
    {'x', '8'},       {'y', '9'},
};
// The Linux console's F1..F5: ESC [ [ and a letter.
constexpr ByteKey linux_function_keys[] = {
    {'A', key_f(1)}, {'B', key_f(2)}, {'C', key_f(3)}, {'D', key_f(4)}, {'E', key_f(5)},
};

// Whole CSI sequences outside the forms above: st's Insert and Delete (its
// keypad's too, NumLock off) while the keypad is numeric.
struct SequenceKey {
    std::string_view bytes;
    int16_t key;
};
constexpr SequenceKey csi_keys[] = {
    {"\x1b[4h", key_insert},
    {"\x1b[P", key_delete},
};

template <typename Row, std::size_t n, typename Value>
int16_t key_of(const Row (&table)[n], Value Row::*field, Value value)
{
    for (const Row& row : table)
        if (row.*field == value)
            return row.key;
    return 0;
}

// ---- Bytes ----------------------------------------------------------------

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

// ---- One result for every recogniser --------------------------------------

// What a recogniser makes of the bytes at the front of the buffer.
struct Match {
    enum Kind {
        complete,  // `length` bytes are one thing: `key`, or 0 for no key
        partial,   // the front is a started thing, all of the buffer
    } kind = complete;
    std::size_t length = 0;
    int16_t key = 0;
    // For partial: how long after the last byte it waits for the rest, and
    // what happens then.
    int wait_ms = 0;
    enum Timeout {
        as_esc,           // a lone ESC: the Esc key
        drop,             // a cut sequence or character: dropped
        drop_introducer,  // an unended string: ESC and its introducer are Alt-x, the rest is read again
    } on_timeout = drop;
    // How the rest is dropped once it has grown past longest_sequence.
    OverlongRest::Kind overlong = OverlongRest::none;
};

Match complete(std::size_t length, int16_t key = 0) { return {Match::complete, length, key}; }

Match partial(int wait_ms, Match::Timeout on_timeout, OverlongRest::Kind overlong = OverlongRest::none)
{
    return {Match::partial, 0, 0, wait_ms, on_timeout, overlong};
}

// How long a started sequence waits for its next byte.
int sequence_wait(const DecoderSettings& s) { return std::max(s.esc_delay_ms, sequence_wait_ms); }

// The key of the terminal description's string `seq`, or else `fallback`.
int16_t described_or(std::string_view seq, int16_t fallback, const DecoderSettings& s)
{
    for (const KeyString& k : s.strings)
        if (k.bytes == seq)
            return k.key;
    return fallback;
}

// ---- The recognisers, one per introducer ----------------------------------

// An ASCII byte on its own: its character code, with the other forms of
// Enter (LF) and Backspace (DEL) folded in. NUL is no key; the other control
// bytes are keys without a meaning (Ctrl-C is 3).
Match ascii(std::string_view b)
{
    const uint8_t c = byte_at(b, 0);
    switch (c) {
    case 0:
        return complete(1);
    case 10:
        return complete(1, key_enter);
    case 127:
        return complete(1, key_backspace);
    default:
        return complete(1, static_cast<int16_t>(c));
    }
}

// A byte from 0x80 up. A character beyond ASCII is no key; the question is
// only how many bytes it takes: in UTF-8 as many as are valid, otherwise one.
Match utf8_character(std::string_view b, const DecoderSettings& s)
{
    const uint8_t lead = byte_at(b, 0);
    if (!s.utf8)
        return complete(1);
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (n == 0)
        return complete(1);
    for (std::size_t k = 1; k < n; ++k) {
        if (k == b.size())
            return partial(s.esc_delay_ms, Match::drop);
        uint8_t lo = 0x80, hi = 0xBF;
        if (k == 1) {
            if (lead == 0xE0) lo = 0xA0;       // no overlong forms
            else if (lead == 0xED) hi = 0x9F;  // no surrogates
            else if (lead == 0xF0) lo = 0x90;
            else if (lead == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
        }
        const uint8_t c = byte_at(b, k);
        if (c < lo || c > hi)
            return complete(k);
    }
    return complete(n);
}

// The key of a whole CSI sequence by its grammar: its numbers and final byte.
int16_t csi_key(std::string_view seq)
{
    if (const int16_t key = key_of(csi_keys, &SequenceKey::bytes, seq); key != 0)
        return key;
    const uint8_t final = byte_at(seq, seq.size() - 1);
    std::vector<int> p;
    if (!numbers(seq.substr(2, seq.size() - 3), p))
        return 0;
    // ESC [ A, or with the xterm modifier (dropped): ESC [ 1 ; 2 A.
    const bool unnumbered = p.empty() || (p.size() == 2 && p[0] <= 1);
    switch (final) {
    case '~':
        // The number, and the xterm modifier (ESC [ 5 ; 2 ~) that is dropped.
        return p.size() == 1 || p.size() == 2 ? key_of(tilde_keys, &NumberKey::number, p[0]) : 0;
    case '$': case '^': case '@':
        // rxvt's Shift, Ctrl and Ctrl-Shift forms of the ~ keys.
        return p.size() == 1 ? key_of(tilde_keys, &NumberKey::number, p[0]) : 0;
    case 'Z':
        return unnumbered ? key_shift_tab : 0;
    case 'a': case 'b': case 'c': case 'd':
        return p.empty() ? key_of(letter_keys, &ByteKey::byte, static_cast<char>(final)) : 0;
    default:
        return unnumbered ? key_of(letter_keys, &ByteKey::byte, static_cast<char>(final)) : 0;
    }
}

// ESC [ and a sequence of any length: parameter bytes, intermediate bytes,
// a final byte (or rxvt's $ after digits). A control byte or ESC within cuts
// it short: it is dropped, and that byte is read anew.
Match csi(std::string_view b, const DecoderSettings& s)
{
    bool only_digits = true;
    for (std::size_t i = 2; i < b.size(); ++i) {
        const uint8_t c = byte_at(b, i);
        if (is_final(c) || (c == '$' && only_digits && i > 2)) {
            const std::string_view seq = b.substr(0, i + 1);
            return complete(i + 1, described_or(seq, csi_key(seq), s));
        }
        if (!is_parameter(c) && !is_intermediate(c))
            return complete(i);
        only_digits = only_digits && is_digit(c);
    }
    return partial(sequence_wait(s), Match::drop, OverlongRest::sequence);
}

// ESC [ M and three bytes of 32 and up: an X10 mouse report, no key. A
// control byte or ESC among the three cuts it short; that byte is read anew.
Match x10_mouse(std::string_view b, const DecoderSettings& s)
{
    for (std::size_t i = 3; i < 6; ++i) {
        if (i == b.size())
            return partial(sequence_wait(s), Match::drop);
        if (byte_at(b, i) < 0x20)
            return complete(i);
    }
    return complete(6);
}

// ESC [ [ and one printable byte: the Linux console's function keys.
Match linux_function_key(std::string_view b, const DecoderSettings& s)
{
    if (b.size() < 4)
        return partial(sequence_wait(s), Match::drop);
    const uint8_t c = byte_at(b, 3);
    if (c < 0x20 || c > 0x7E)
        return complete(3);
    return complete(4, described_or(b.substr(0, 4), key_of(linux_function_keys, &ByteKey::byte, static_cast<char>(c)), s));
}

// ESC O, old modifier digits, a final byte: cursor keys in application
// mode, F1..F4, the keypad in application mode.
Match ss3(std::string_view b, const DecoderSettings& s)
{
    for (std::size_t i = 2; i < b.size(); ++i) {
        const uint8_t c = byte_at(b, i);
        if (is_digit(c) || c == ';')
            continue;
        if (c < 0x20 || c > 0x7E)
            return complete(i);
        const char final = static_cast<char>(c);
        int16_t key = key_of(keypad_keys, &ByteKey::byte, final);
        if (key == 0)
            key = key_of(letter_keys, &ByteKey::byte, final);
        return complete(i + 1, described_or(b.substr(0, i + 1), key, s));
    }
    return partial(sequence_wait(s), Match::drop, OverlongRest::sequence);
}

// OSC, DCS, APC, PM or SOS up to BEL or ESC \: a terminal's reply, no key.
// A control byte, or ESC and anything but \, shows it was no string after
// all: ESC and the introducer are Alt-x, the rest is read anew.
Match control_string(std::string_view b, const DecoderSettings& s)
{
    for (std::size_t i = 2; i < b.size(); ++i) {
        const uint8_t c = byte_at(b, i);
        if (c == static_cast<uint8_t>(bel))
            return complete(i + 1);
        if (c == static_cast<uint8_t>(esc)) {
            if (i + 1 == b.size())
                break;
            return b[i + 1] == '\\' ? complete(i + 2) : complete(2);
        }
        if (c < 0x20 || c == 0x7F)
            return complete(2);
    }
    return partial(sequence_wait(s), Match::drop_introducer, OverlongRest::control_string);
}

// ESC and one more key: Alt-x, no key, unless the terminal's description
// has that string for a key.
Match alt_key(std::string_view b, const DecoderSettings& s) { return complete(2, described_or(b.substr(0, 2), 0, s)); }

// The recogniser for what is at the front of `b` (not empty), by its
// introducer; `read_ends` are the offsets in b where a read ended.
Match recognise(std::string_view b, const DecoderSettings& s, std::span<const std::size_t> read_ends)
{
    const uint8_t lead = byte_at(b, 0);
    if (lead >= 0x80)
        return utf8_character(b, s);
    if (lead != static_cast<uint8_t>(esc))
        return ascii(b);
    if (b.size() == 1)
        return partial(s.esc_delay_ms, Match::as_esc);
    const uint8_t introducer = byte_at(b, 1);
    if (introducer == static_cast<uint8_t>(esc))
        return complete(1, key_esc);  // Esc, then whatever the second ESC begins
    if (introducer >= 0x80)
        return complete(1);  // Alt and a character beyond ASCII: both no key
    if (introducer == 'O')
        return ss3(b, s);
    if (is_string_introducer(introducer))
        return control_string(b, s);
    if (introducer != '[')
        return alt_key(b, s);
    if (b.size() == 2)
        return partial(sequence_wait(s), Match::drop, OverlongRest::sequence);
    switch (byte_at(b, 2)) {
    case 'M':
        // A mouse report comes whole from the terminal, so only bytes read
        // with the M count as its own: ESC [ M at the end of a read is st's
        // Ctrl+Delete, a key without a meaning, and what comes after it is
        // read anew.
        if (std::find(read_ends.begin(), read_ends.end(), 3) != read_ends.end())
            return complete(3);
        return x10_mouse(b, s);
    case '[':
        return linux_function_key(b, s);
    default:
        return csi(b, s);
    }
}

// How much at the front of `buf` belongs to the rest of an overlong
// sequence, as far as it has come; `rest` is none once its end is counted.
std::size_t overlong_rest(std::string_view buf, OverlongRest& rest)
{
    std::size_t n = 0;
    while (rest.kind != OverlongRest::none && n < buf.size()) {
        const uint8_t c = byte_at(buf, n);
        if (rest.kind == OverlongRest::sequence) {
            if (is_parameter(c) || is_intermediate(c)) {
                ++n;
                continue;
            }
            if (is_final(c))
                ++n;  // its end; any other byte cuts it short and is read anew
            rest.kind = OverlongRest::none;
        } else if (rest.after_esc) {
            // ESC \ ends the string; ESC and anything else goes on with it,
            // that byte read again as part of the string.
            rest.after_esc = false;
            if (c == '\\') {
                ++n;
                rest.kind = OverlongRest::none;
            }
        } else {
            if (c == static_cast<uint8_t>(bel))
                rest.kind = OverlongRest::none;
            else if (c == static_cast<uint8_t>(esc))
                rest.after_esc = true;
            ++n;
        }
    }
    return n;
}

}  // namespace

std::span<const KeyCapability> key_capabilities() { return capabilities; }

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

KeyDecoder::KeyDecoder(DecoderSettings settings) : settings_(std::move(settings)) {}

void KeyDecoder::push(std::string_view bytes, Millis now)
{
    if (bytes.empty())
        return;
    buf_.append(bytes);
    last_byte_ = now;
    read_ends_.push_back(buf_.size());
}

void KeyDecoder::drop_front(std::size_t n)
{
    n = std::min(n, buf_.size());
    buf_.erase(0, n);
    std::erase_if(read_ends_, [n](std::size_t end) { return end <= n; });
    for (std::size_t& end : read_ends_)
        end -= n;
}

int16_t KeyDecoder::next(Millis now)
{
    for (;;) {
        if (overlong_.kind != OverlongRest::none) {
            drop_front(overlong_rest(buf_, overlong_));
            if (overlong_.kind != OverlongRest::none) {
                // Its end has not come; after the wait, what comes is new.
                if (now - last_byte_ >= sequence_wait(settings_))
                    overlong_ = {};
                return 0;
            }
        }
        if (buf_.empty())
            return 0;
        const Match m = recognise(buf_, settings_, read_ends_);
        if (m.kind == Match::complete) {
            drop_front(m.length);
            if (m.key != 0)
                return m.key;
            continue;
        }
        if (buf_.size() > longest_sequence && m.overlong != OverlongRest::none) {
            drop_front(buf_.size());
            overlong_ = {m.overlong, false};
            continue;
        }
        if (now - last_byte_ < m.wait_ms)
            return 0;
        switch (m.on_timeout) {
        case Match::as_esc:
            drop_front(1);
            return key_esc;
        case Match::drop:
            drop_front(buf_.size());
            break;
        case Match::drop_introducer:
            drop_front(2);
            break;
        }
    }
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const
{
    if (overlong_.kind != OverlongRest::none)
        return last_byte_ + sequence_wait(settings_);
    if (buf_.empty())
        return std::nullopt;
    const Match m = recognise(buf_, settings_, read_ends_);
    return m.kind == Match::partial ? last_byte_ + m.wait_ms : last_byte_;
}

}  // namespace con
