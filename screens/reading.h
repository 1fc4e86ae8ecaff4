// SPDX-License-Identifier: MIT
#pragma once
// Which routine of the screens reads the next key, and the edit screen's
// field cursor as its last pass drew it: kept for what shows the screens in
// other ways than their cells (the page tells a screen reader where the
// cursor is). Nothing in the screens reads them. Each routine puts back the
// value it found when it returns; one left by an exception out of the
// screens stays until a routine starts again.
#include <cstdint>

enum class Reading : int8_t {
    nothing,    // no screen is running
    selection,  // displ: the selection screen
    fields,     // edsys: the record edit screen, between entries
    name,       // getalph: a name being typed
    number,     // numin: a number being typed
};

inline Reading reading = Reading::nothing;
// The edit screen's fd (1 the name, then the figures its record has, then
// END) in its last pass.
inline int16_t drawn_fd = 0;
