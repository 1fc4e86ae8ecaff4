// SPDX-License-Identifier: MIT
#pragma once
// Text forms of the file's bytes: hex for the JSON export, and the safe
// form in which names and paths reach a terminal.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace rastdat {

// Lower-case hex, two digits per byte.
std::string hex_of(std::span<const uint8_t> bytes);

// The bytes of a hex text of even length (either case); nullopt when it is not one.
std::optional<std::vector<uint8_t>> bytes_of_hex(std::string_view hex);

// Printable ASCII (space to tilde) only: what a name may hold as text.
bool printable(std::span<const uint8_t> bytes);

// Why bytes given as an export or a patch are not its UTF-8 text (UTF-16
// text; a NUL byte, which is in no UTF-8 text and after which nothing may be
// taken for the end of it), as the rest of a line after the input's name;
// nullopt when they are.
std::optional<std::string> not_utf8_text(std::span<const uint8_t> bytes);

// Bytes as text that is safe on a terminal: printable ASCII stays, a
// backslash becomes "\\", every other byte "\xNN". Names and paths are data
// from outside and must not reach the terminal as control sequences.
std::string safe(std::span<const uint8_t> bytes);
std::string safe(std::string_view text);

// safe(), cut to a length a message line can hold: the first `most`
// characters of a longer text and how long it is ("1000...
// (1000000 characters)").
std::string readable(std::string_view text, std::size_t most = 40);

// A record's name: the bytes of hw before its first zero, which is all of a
// name that the saver writes.
std::vector<uint8_t> name_bytes(const systems& s);

// The text without the byte order mark some programs write at the start of UTF-8.
std::string_view without_bom(std::string_view text);

// Whether `bytes` read as text: UTF-8 without control characters but tab,
// line feed and carriage return. A data file never does: each record's
// first parameter byte, as the saver writes it, is 0xed..0xfb, never UTF-8.
bool reads_as_text(std::span<const uint8_t> bytes);

}  // namespace rastdat
