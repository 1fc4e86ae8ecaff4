// SPDX-License-Identifier: MIT
#pragma once
// A backend for tests: keys come from a script, and the model is kept as a
// snapshot at every key read, which is what a user would see at that moment.
#include <stdexcept>
#include <vector>

#include "console/console.h"

namespace con {

// Thrown when the program asks for a key after the script's last one.
struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScriptBackend : public Backend {
public:
    explicit ScriptBackend(std::vector<int16_t> keys) : keys_(std::move(keys)) {}

    int16_t read_key(const ScreenModel& screen) override;
    void restore() override { ++restores; }

    std::vector<ScreenModel> snapshots;  // one per key read, taken before the key
    int restores = 0;                    // textmode(3) calls
    std::size_t keys_left() const { return keys_.size() - next_; }

private:
    std::vector<int16_t> keys_;
    std::size_t next_ = 0;
};

}  // namespace con
