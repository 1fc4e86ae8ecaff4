// SPDX-License-Identifier: MIT
// Fuzz target for patch reading and applying, onto a generated file: they
// never crash; a patch refused (when read or when applied) leaves
// everything as loaded; an accepted one saves to a file that loads back as
// applied, and one applied without conflicts is applied again to no effect.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/patch.h"
#include "tools/gen.h"

namespace {

[[noreturn]] void fault() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const std::vector<uint8_t> base = *rastgen::variant("sound", 1);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rastdat::patch p;
    try {
        p = rastdat::read_patch(text);
    } catch (const rastdat::input_error&) {
        return 0;
    }
    for (const auto mode : {rastdat::on_conflict::keep, rastdat::on_conflict::take}) {
        decode(base);
        const auto loaded = data_snapshot::capture();
        std::vector<rastdat::patch_finding> found;
        try {
            found = rastdat::apply_patch(p, mode, "P", "F");
        } catch (const rastdat::input_error&) {
            if (!(data_snapshot::capture() == loaded))
                fault();  // refused, yet something was stored
            continue;
        }
        const auto bytes = encode();
        decode(bytes);
        if (encode() != bytes)
            fault();  // what a save wrote does not load back as written
        if (!found.empty())
            continue;
        try {
            if (!rastdat::apply_patch(p, mode, "P", "F").empty())
                fault();  // no conflict the first time, one the second
        } catch (const rastdat::input_error&) {
            fault();
        }
        if (encode() != bytes)
            fault();  // applied twice, changed twice
    }
    return 0;
}
