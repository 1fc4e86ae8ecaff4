#pragma once
// Feeds a key decoder as the terminal backend does: chunks of bytes, each
// read `gap_ms` before the next, the decoder asked for keys after each read
// and again whenever what it holds is due, up to the next read.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/input.h"

namespace inputtest {

struct Chunk {
    std::string bytes;
    int gap_ms;  // until the next chunk (after the last: the decoder is left to finish)
};

inline std::vector<int16_t> decode_chunks(con::KeyDecoder& d, const std::vector<Chunk>& chunks)
{
    std::vector<int16_t> keys;
    con::KeyDecoder::Millis t = 1000;
    // Everything that becomes whole up to time `until`.
    const auto drain = [&](con::KeyDecoder::Millis until) {
        for (;;) {
            for (int16_t k; (k = d.next(t)) != 0;)
                keys.push_back(k);
            const auto due = d.deadline();
            if (!due || *due > until)
                return;
            t = std::max(t, *due);
        }
    };
    for (const Chunk& c : chunks) {
        d.push(c.bytes, t);
        drain(t + c.gap_ms);
        t += c.gap_ms;
    }
    drain(std::numeric_limits<con::KeyDecoder::Millis>::max() / 2);
    return keys;
}

}  // namespace inputtest
