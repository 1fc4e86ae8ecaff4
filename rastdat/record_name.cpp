// SPDX-License-Identifier: MIT
#include "rastdat/record_name.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "rastdat/changes.h"
#include "rastdat/text.h"

namespace rastdat {

// Translates between a record's index and the ways people name it: side and position, or the name
// the record holds. Indexes 0 to 20 are american and 21 to 41 soviet. find_record takes a
// command's text and hands the side:position form to record_named, which checks both parts; other
// text is looked up among the names in sys, so the answer follows what is loaded at that moment.
const char* side_name(int16_t index) { return index > 20 ? "soviet" : "american"; }

std::string position_text(int16_t index)
{
    const auto pos = list_position(index);
    return pos ? std::to_string(*pos) : std::string("unlisted");
}

std::string record_label(int16_t index) { return side_name(index) + (" " + position_text(index)); }

std::string record_title(int16_t index, const systems& s)
{
    const std::string t = std::string(index > 20 ? "SOVIET" : "AMERICAN") + " " + position_text(index);
    const auto name = name_bytes(s);
    return name.empty() ? t : t + " " + safe(name);
}

int16_t record_named(std::string_view side, const place& side_at, const position_given& position,
                     const place& pos_at, const char* none)
{
    if (side != "american" && side != "soviet")
        fail(side_at, "\"" + readable(side) + "\" is neither \"american\" nor \"soviet\"");
    const bool soviet = side == "soviet";
    if (!position.given) {
        if (soviet)
            fail(pos_at, std::string(none) + ", but every soviet record has a position");
        return hidden_record;
    }
    const auto p = position.value;
    std::optional<int16_t> index;
    // The bounds are tested before the narrowing cast, which would turn 65537 into 1.
    if (p && *p >= 1 && *p <= 21)
        index = record_at(soviet, static_cast<int16_t>(*p));
    if (!index)
        fail(pos_at, std::string(side) + " has no position " + position.shown);
    return *index;
}

namespace {

std::string lower(std::string_view t)
{
    std::string s(t);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

int16_t find_record(std::string_view spec)
{
    const auto colon = spec.find(':');
    if (colon != std::string_view::npos) {
        const std::string side = lower(spec.substr(0, colon));
        const std::string_view pos = spec.substr(colon + 1);
        // With another word before the colon the text falls through to the name search, so a name
        // containing a colon can still be found.
        if (side == "american" || side == "soviet") {
            place at;
            at.member = "record \"" + readable(spec) + "\"";
            // The position counts as given even when nothing follows the colon, so "american:"
            // does not pick the hidden record.
            return record_named(side, at, {true, parse_integer(pos), "\"" + readable(pos) + "\""}, at, "");
        }
    }
    // A name, whatever its case: as the editor's name entry takes lower case for upper.
    const std::string wanted = lower(spec);
    std::vector<int16_t> found;
    for (int16_t i = 0; i < 42; ++i) {
        const auto n = name_bytes(sys[static_cast<std::size_t>(i)]);
        // Unnamed records are skipped, so an empty text matches none of them.
        if (!n.empty() && lower(std::string_view(reinterpret_cast<const char*>(n.data()), n.size())) == wanted)
            found.push_back(i);
    }
    if (found.empty())
        fail("record \"" + readable(spec) + "\": no record has that name (name a record as american:N or soviet:N)");
    if (found.size() > 1)
        fail("record \"" + readable(spec) + "\": " + std::to_string(found.size()) + " records have that name (" +
             record_label(found[0]) + ", " + record_label(found[1]) + "); name it by side and position");
    return found.front();
}

}  // namespace rastdat
