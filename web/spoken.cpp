// SPDX-License-Identifier: MIT
#include "web/spoken.h"

#include <charconv>

#include "core/records.h"
#include "core/state.h"
#include "screens/reading.h"
#include "screens/screens.h"

namespace page::spoken {

Text& Text::operator+=(std::string_view s)
{
    for (const char c : s)
        if (n_ + 1 < c_.size())
            c_[n_++] = c;
    c_[n_] = 0;
    return *this;
}

Text& Text::operator+=(int32_t v)
{
    // Decimal, a minus sign before a negative value, as the screens show it.
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), v).ptr;
    return *this += std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

}  // namespace page::spoken

namespace {

using page::spoken::Heard;
using page::spoken::Text;

const char* side(bool soviet) { return soviet ? "Soviet" : "American"; }

// A name as a listener hears it: its letters, a byte that is no printable
// character as "?", no name at all as "empty".
void add_name(Text& to, const systems& s)
{
    const auto text = name_text(s);
    if (text[0] == 0) {
        to += "empty";
        return;
    }
    for (std::size_t i = 0; text[i] != 0; ++i) {
        const char c = text[i] >= 32 && text[i] < 127 ? text[i] : '?';
        to += std::string_view(&c, 1);
    }
}

Heard selection()
{
    Heard h;
    if (win == 3) {
        h.where += "END, Enter saves";
        return h;
    }
    const bool soviet = win == 2;
    h.where += side(soviet);
    // The highlighted row's place in the list, and how many the list holds
    // (its last record's place).
    const int16_t position = soviet ? static_cast<int16_t>(sbs2 - 21 + pos2) : static_cast<int16_t>(sbs1 + pos1);
    const int16_t last = *list_position(soviet ? 41 : 20);
    if (const std::optional<int16_t> index = record_at(soviet, position)) {
        add_name(h.what, sys[*index]);
        ((h.what += ", ") += position) += " of ";
        h.what += last;
    }
    return h;
}

// The figure whose field number is `fd` on the record being edited (the
// name is 1, its figures 2 on), or nullptr for END.
const figure* figure_of_field(int16_t fd)
{
    int16_t number = 2;
    for (const figure& f : figures) {
        if (!has_figure(layout_row(chas), f))
            continue;
        if (number == fd)
            return &f;
        ++number;
    }
    return nullptr;
}

Heard edit()
{
    Heard h;
    ((h.where += "Editing ") += side(chas > 20)) += " ";
    h.where += list_position(chas).value_or(0);
    if (drawn_fd == 1) {
        h.what += reading == Reading::name ? "new name" : "name";
        add_name(h.value, sys[chas]);
    } else if (const figure* f = figure_of_field(drawn_fd); f == nullptr) {
        h.what += "END, Enter goes back";
    } else if (reading == Reading::number) {
        // As number entry shows it, "minus" for the sign alone; and when no
        // digit goes on it.
        h.what += "new number";
        h.typed = neg == 1 ? -y8 : y8;
        if (neg == 1 && y8 == 0)
            h.value += "minus";
        else
            h.value += *h.typed;
        if (y8 >= fl)
            h.value += ", no more digits";
    } else {
        h.what += f->label;
        h.stored = read_figure(sys[chas], layout_row(chas), *f);
        h.value += *h.stored;
    }
    return h;
}

// Puts `part` after `out`, apart by `gap` unless it is the first.
void add(Text& out, std::string_view part, std::string_view gap)
{
    if (part.empty())
        return;
    if (!out.empty())
        out += gap;
    out += part;
}

}  // namespace

namespace page::spoken {

Heard heard()
{
    switch (reading) {
    case Reading::selection:
        return selection();
    case Reading::fields:
    case Reading::name:
    case Reading::number:
        return edit();
    case Reading::nothing:
        break;
    }
    return {};
}

Text words(const Heard& before, const Heard& now)
{
    Text out;
    const bool where = !(now.where == before.where);
    const bool what = where || !(now.what == before.what);
    const bool value = what || !(now.value == before.value);
    if (where)
        add(out, now.where.view(), ", ");
    if (what)
        add(out, now.what.view(), ", ");
    if (value)
        add(out, now.value.view(), " ");
    // Right after a number was typed: what it became when it does not fit.
    if (before.typed && now.stored && *before.typed != *now.stored) {
        Text note;
        (note += *before.typed) += " does not fit";
        add(out, note.view(), ", ");
    }
    return out;
}

Text Voice::next(const Heard& now)
{
    Text w = words(last_, now);
    last_ = now;
    return w;
}

}  // namespace page::spoken
