// SPDX-License-Identifier: MIT
#pragma once
// A capability string with its parameters filled in, without the terminfo
// library: the update writer formats each cursor move, colour and repeat
// the first time it needs it, and the library's general interpreter costs
// some thousands of instructions a string (it parses the string again for
// every call and formats through sprintf).
#include <optional>
#include <string>

namespace con {

// `cap` with the numeric parameters a and b (the rest 0), as the terminfo
// library's tiparm formats it, or nothing where `cap` uses what is left to
// the library: string parameters (%s, %l), static variables (%PA, %gA),
// printf flags, strings without %p (whose parameters the library stacks up
// first), a deep stack or an unknown operator. The padding ($<..>) is left
// in.
std::optional<std::string> format_parameters(const char* cap, int a, int b);

// A capability string as it is sent: through the library's tputs where it
// has padding to do; empty for a null or empty cap.
std::string as_sent(const char* cap);

// `cap` with the parameters a and b, as it is sent: the same bytes as tputs
// of tiparm(cap, a, b), formatted by format_parameters where it can.
std::string as_sent_with(const char* cap, int a, int b);

}  // namespace con
