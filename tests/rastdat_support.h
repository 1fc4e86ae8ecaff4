// SPDX-License-Identifier: MIT
#pragma once
// What the in-process tests of rastdat share: the generator's variants, a
// file as the editor saves it, every record as the edit screen shows it,
// and the one message an input is refused with.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/place.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace rastdat_tests {

inline std::vector<uint8_t> variant(std::string_view v, uint64_t seed) { return *rastgen::variant(v, seed); }

// The bytes the editor saves for a file: load, then save.
inline std::vector<uint8_t> saved(const std::vector<uint8_t>& file)
{
    decode(file);
    return encode();
}

// Every record's name and figures, as the edit screen shows them.
struct shown_record {
    std::string name;
    std::vector<int32_t> values;
    bool operator==(const shown_record&) const = default;
};

inline std::vector<shown_record> shown()
{
    std::vector<shown_record> v;
    for (int16_t i = 0; i < 42; ++i) {
        shown_record r{testsupport::name_of(i), {}};
        for (const auto& f : figures)
            if (has_figure(layout_row(i), f))
                r.values.push_back(read_figure(sys[static_cast<std::size_t>(i)], layout_row(i), f));
        v.push_back(r);
    }
    return v;
}

inline const figure& fig(std::string_view label) { return *figure_by_label(label); }

// The bases an import is applied onto: another sound file, a damaged one
// and an empty one.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> bases()
{
    return {{"sound 99", variant("sound", 99)}, {"boosters 7", variant("boosters", 7)}, {"empty file", {}}};
}

// The message `input` is refused with (an input_error); a failure and an
// empty message when it is accepted.
inline std::string refusal(const std::function<void()>& input)
{
    try {
        input();
    } catch (const rastdat::input_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "accepted";
    return "";
}

}  // namespace rastdat_tests
