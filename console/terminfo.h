#pragma once
// The terminal description lookup, kept apart from the backend: <term.h>
// defines every capability name as a macro.
#include <string>

namespace con {

// Empty when terminal type `term` is known and can place the cursor;
// otherwise what is wrong with it, as the end of a sentence.
std::string terminfo_problem(const char* term);

}  // namespace con
