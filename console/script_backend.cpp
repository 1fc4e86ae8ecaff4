// SPDX-License-Identifier: MIT
#include "console/script_backend.h"

#include <string>

namespace con {

int16_t ScriptBackend::read_key(const ScreenModel& screen)
{
    // Stored before the check, so the call that throws leaves a snapshot too: two keys and a third
    // call give three.
    snapshots.push_back(screen);
    if (next_ == keys_.size())
        throw ScriptExhausted("key script ran out after " + std::to_string(keys_.size()) +
                              " keys: the program asked for another one");
    // next_ stops at keys_.size(), so keys_left() cannot wrap below zero.
    return keys_[next_++];
}

}  // namespace con
