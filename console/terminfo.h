#pragma once
// The terminal description lookup, kept apart from the backend: <term.h>
// defines every capability name as a macro.
#include <string>

namespace con {

// Empty when terminal type `term` is known and can place the cursor;
// otherwise what is wrong with it, as the end of a sentence.
std::string terminfo_problem(const char* term);

// A terminal type as a message may show it: TERM comes from outside, so any
// byte that is not printable ASCII shows as '?', and a long value is cut.
std::string term_for_message(const char* term);

}  // namespace con
