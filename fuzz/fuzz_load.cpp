// SPDX-License-Identifier: MIT
// Fuzz target for the loader: whatever the bytes, decoding writes nothing
// past a record's fields, and the first save is a fixed point: what it
// writes loads and saves back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"

namespace {

// hw[14] and the parameter bytes at and beyond ct are never written by the
// loader; an overrun inside a record would show here, where ASan cannot see it.
void check_records()
{
    for (std::size_t i = 0; i < sys.size(); ++i) {
        if (sys[i].hw[14] != 0)
            std::abort();
        for (auto j = static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]); j < 42; ++j)
            if (sys[i].parms[j] != 0)
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    decode(std::span(data, size));
    check_records();
    const std::vector<uint8_t> b1 = encode();
    decode(b1);
    check_records();
    if (ft != 0)
        std::abort();  // no repair can happen on a file the saver wrote
    const std::vector<uint8_t> b2 = encode();
    if (b1 != b2)
        std::abort();
    return 0;
}
