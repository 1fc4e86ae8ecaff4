// SPDX-License-Identifier: MIT
#pragma once
// The words a screen reader hears after each key: what changed for the
// user, read from the state the screens keep (the shared state, the record
// table, the routine that reads the next key and the edit screen's field
// cursor), never from the cells. The page puts them in a polite live region.
//
// The screens' state, in words, is three parts, the most important first:
//   where  the selection screen's focus ("American", "Soviet", "END, Enter
//          saves"), or the record being edited ("Editing Soviet 4");
//   what   the pane's highlighted record ("KROALAI, 4 of 21"), or the
//          field under the edit screen's cursor ("name", "UNIT COST",
//          "END, Enter goes back"; "new name" or "new number" while one is
//          typed);
//   value  the field's value ("12", "KROALAI", "empty"), or what is typed
//          ("KOR", "minus", "-5", "123, no more digits").
// After a key the words are the parts from the first that changed to the
// last, so a part is said with the parts it stands in: Down in a pane says
// the record, Tab says the pane and its record, a digit typed says the
// number. Nothing changed, nothing is said; one state has one set of words.
// A number stored cut to its figure's bytes adds what was typed: "UNIT COST
// -1, 767 does not fit".
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace page::spoken {

// A short text in a room of its own, zero-terminated: words are made on
// every key and never allocate. What does not fit is left out (the longest
// words the screens give take some 60 characters).
class Text {
public:
    Text& operator+=(std::string_view s);
    Text& operator+=(int32_t v);
    bool empty() const { return n_ == 0; }
    const char* c_str() const { return c_.data(); }
    std::string_view view() const { return {c_.data(), n_}; }
    bool operator==(const Text& o) const { return view() == o.view(); }

private:
    std::array<char, 128> c_{};
    std::size_t n_ = 0;
};

struct Heard {
    Text where;
    Text what;
    Text value;
    // The figure's value as stored, on a figure between entries.
    std::optional<int32_t> stored;
    // The number as typed, signed, while one is typed.
    std::optional<int32_t> typed;
};

// The screens' state now, in words (nothing while no screen runs).
Heard heard();

// The words for `now` after `before`: empty when nothing changed.
Text words(const Heard& before, const Heard& now);

// What was said last, so that each key says only what it changed.
class Voice {
public:
    // The words for the screens' state now after what was said last;
    // empty for nothing to say.
    Text next(const Heard& now);
    // The next words say the whole state: the screens start again.
    void forget() { last_ = {}; }

private:
    Heard last_;
};

}  // namespace page::spoken
