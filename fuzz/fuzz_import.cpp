// SPDX-License-Identifier: MIT
// Fuzz target for the JSON and CSV importers, onto a generated file: they
// never crash; what they refuse leaves everything as loaded; what they
// accept saves to a file that loads back to the names and values accepted.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/csv_import.h"
#include "rastdat/json_import.h"
#include "rastdat/text.h"
#include "tools/gen.h"

namespace {

[[noreturn]] void fault() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const std::vector<uint8_t> base = rastgen::realistic(1).bytes();
    decode(base);
    const auto loaded = data_snapshot::capture();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rastdat::import_result r;
    try {
        r = rastdat::looks_like_json(text) ? rastdat::import_json(text) : rastdat::import_csv(text);
    } catch (const rastdat::input_error&) {
        if (!(data_snapshot::capture() == loaded))
            fault();  // refused, yet something was stored
        return 0;
    }
    decode(encode());
    for (const auto& [i, name] : r.names)
        if (rastdat::name_bytes(sys[static_cast<std::size_t>(i)]) != name)
            fault();
    for (const auto& a : r.figures) {
        const int32_t now = read_figure(sys[static_cast<std::size_t>(a.record)], layout_row(a.record), *a.f);
        if (now == a.value)
            continue;
        // A figure left alone may only have moved with a stored one that shares its byte.
        bool moved = false;
        for (const auto& m : r.moved)
            moved |= m.record == a.record && m.f == a.f && m.value == now;
        if (a.stored || !moved)
            fault();
    }
    return 0;
}
