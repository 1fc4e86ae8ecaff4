// SPDX-License-Identifier: MIT
#pragma once
// Turns the bytes a terminal sends into the console's key codes
// (console/keycodes.h). The input is a stream of whole things, each taken
// at once: a character of the locale, a control byte, a CSI sequence (ESC [,
// parameter bytes, intermediate bytes, a final byte, of any length), an SS3
// sequence (ESC O and one byte, or old modifier digits before it), ESC and
// one more key (Alt), an X10 mouse report (ESC [ M and three bytes read with
// the M; ESC [ M at the end of a read is st's Ctrl+Delete, no key), a
// control string (OSC, DCS, APC, PM, SOS up to BEL or ESC \). A thing whose
// key the screens can use gives that key, in every form terminals send it:
// the terminal description's string, the xterm and rxvt modifier forms
// (modifiers are dropped: Shift-Down is Down), the keypad in application
// mode. Everything else gives no key and is dropped whole, never as its
// letters: unknown CSI and SS3 sequences, Alt-x, mouse and focus reports,
// bracketed-paste markers (the pasted text between them is typed text),
// terminal replies, bytes that are not a character of the locale, and every
// character beyond ASCII.
//
// A started sequence waits for the rest: a lone ESC for the escape delay
// (then it is the Esc key), a sequence begun with ESC [, ESC O or a string
// introducer for sequence_wait_ms after its last byte, so that one split by
// a slow link decodes as if it came whole. A sequence cut short is dropped.
//
// Nothing here touches a terminal or a clock: bytes come in with the time
// they were read, and keys go out when the time given says they are whole.
//
//     con::KeyDecoder dec({.utf8 = true});
//     dec.push("\x1b[B", now_ms);
//     dec.next(now_ms);          // key_down
//     dec.push("\x1b", now_ms);
//     dec.next(now_ms);          // 0: waits until dec.deadline()
//     dec.next(*dec.deadline()); // key_esc
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace con {

// How long a lone ESC waits for the rest of a sequence before it is the Esc
// key, in ms, when ESCDELAY does not say. The screens give Esc no meaning,
// so waiting costs nothing but the ESC of a sequence split by a slow link.
inline constexpr int default_esc_delay_ms = 100;
// How long a sequence that has begun (ESC [, ESC O, a string introducer)
// waits for its next byte before it is dropped as cut short, in ms; at least
// the escape delay.
inline constexpr int sequence_wait_ms = 1000;

// The escape delay from the value of ESCDELAY (ms, as curses reads it): a
// decimal number 0..60000; anything else, or none, is the default.
int esc_delay_from(const char* value);

// A key string of the terminal's description and the key it stands for.
struct KeyString {
    std::string bytes;
    int16_t key;
};

// The terminal description's capabilities for the keys the console gives
// codes to (cursor keys, PgUp/PgDn, Home/End, Insert/Delete, Shift-Tab, keypad
// Enter, Backspace, F1..F10), each with its key code.
struct KeyCapability {
    const char* name;
    int16_t key;
};
std::span<const KeyCapability> key_capabilities();

struct DecoderSettings {
    bool utf8 = true;  // the locale's characters are UTF-8; otherwise each byte is one
    int esc_delay_ms = default_esc_delay_ms;
    // Looked up first for every whole sequence that begins with ESC.
    std::vector<KeyString> strings;
};

// The rest of a sequence that grew too long to be one a terminal sends,
// dropped as it comes up to its end: the rest of a CSI or SS3 sequence (to
// its final byte), or of a control string (to BEL or ESC \).
struct OverlongRest {
    enum Kind : uint8_t { none, sequence, control_string } kind = none;
    bool after_esc = false;  // in a control string: the last byte dropped was ESC
};

class KeyDecoder {
public:
    using Millis = int64_t;  // a monotonic time in ms

    explicit KeyDecoder(DecoderSettings settings);

    // Bytes read from the terminal at time `now`.
    void push(std::string_view bytes, Millis now);
    // The next key that is whole at time `now`, or 0 when there is none: then
    // nothing is held, or a started sequence waits until deadline().
    int16_t next(Millis now);
    // When what is held is given up (a lone ESC becomes Esc, a cut sequence is
    // dropped); nullopt when nothing is held.
    std::optional<Millis> deadline() const;
    // Bytes held, not yet decoded.
    std::size_t held() const { return buf_.size(); }

private:
    // Drops n bytes from the front of what is held.
    void drop_front(std::size_t n);

    DecoderSettings settings_;
    std::string buf_;
    // Where in buf_ each read held ended (the last one at its end).
    std::vector<std::size_t> read_ends_;
    Millis last_byte_ = 0;
    OverlongRest overlong_;  // dropping the rest of an overlong sequence
};

}  // namespace con
