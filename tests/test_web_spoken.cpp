// SPDX-License-Identifier: MIT
// The page's words for a screen reader (web/spoken.h), over the screens run
// on the test backend: after each step of keys, the words said for the
// step's last key, "" where it changed nothing for the user.
#include <string>
#include <vector>

#include "tests/test_screens.h"
#include "web/spoken.h"

using namespace screens_test;

namespace {

// The test backend, with a listener: before each key is read, the words
// the page would say then.
class Listening : public con::ScriptBackend {
public:
    using ScriptBackend::ScriptBackend;
    int16_t read_key(const con::ScreenModel& screen) override
    {
        said.emplace_back(voice.next(page::spoken::heard()).view());
        return ScriptBackend::read_key(screen);
    }
    page::spoken::Voice voice;
    std::vector<std::string> said;  // one a key read, the first before any key
};

struct Step {
    Keys keys;
    std::string words;  // said after the step's last key
};

struct Session {
    const char* what;
    std::vector<Step> steps;  // the first with no key: the words at the start
};

// Records named REC and their index; American 0 (layout row 0: seven
// figures, END field 9) and Soviet 41 (layout row 20: SAFETY and MAX SAFETY)
// with figures of their own.
void fixture()
{
    fresh();
    const auto set = [](int index, const char* label, int32_t v) {
        store_figure(sys[index], layout_row(static_cast<int16_t>(index)), *figure_by_label(label),
                     static_cast<uint32_t>(v));
    };
    set(0, "PROGRAM COST", 44);
    set(0, "UNIT COST", 11);
    set(0, "WEIGHT", 15166);
    set(41, "SAFETY", 24);
    set(41, "MAX SAFETY", 75);
}

const std::vector<Session> sessions = {
    {"the panes: the highlighted record, its place in the list, the pane when the focus moves",
     {{{}, "American, REC00, 1 of 20"},
      {{key_down}, "REC01, 2 of 20"},
      {{key_up}, "REC00, 1 of 20"},
      {{key_up}, ""},  // the top: nothing moves
      {{key_pgdn}, "REC10, 11 of 20"},
      {repeat(key_down, 6), "REC16, 17 of 20"},
      {{key_down}, "REC18, 18 of 20"},  // record 17 is not listed
      {repeat(key_down, 2), "REC20, 20 of 20"},
      {{key_down}, ""},  // the list's end
      {{key_tab}, "Soviet, REC21, 1 of 21"},
      {{key_pgdn, key_pgdn}, "REC32, 12 of 21"},
      {{key_pgdn}, ""},
      {{key_tab}, "END, Enter saves"},
      {{key_down}, ""},  // END takes no movement key
      {{'p'}, ""},
      {{key_tab}, "American, REC20, 20 of 20"},  // the pane kept its highlight
      {{key_shift_tab, key_shift_tab}, "Soviet, REC32, 12 of 21"}}},
    {"the edit screen: the record, then the field under the cursor and its value",
     {{{}, "American, REC00, 1 of 20"},
      {{key_enter}, "Editing American 1, name REC00"},
      {{key_tab}, "PROGRAM COST 44"},
      {{key_down}, "UNIT COST 11"},
      {{key_enter}, ""},  // Enter on a figure changes nothing
      {{key_down}, "R&D COST 0"},
      {{key_down}, "SAFETY 0"},  // a field is said with its value, the same or not
      {repeat(key_down, 3), "WEIGHT 15166"},
      {{key_tab}, "END, Enter goes back"},
      {{'7'}, ""},  // a digit on END types nothing
      {{key_tab}, "name REC00"},  // wraps to the name
      {{key_up}, "END, Enter goes back"},
      {{key_enter}, "American, REC00, 1 of 20"}}},
    {"a number as it is typed, and what is stored",
     {{{key_enter, key_tab, key_tab}, "UNIT COST 11"},
      {{'1'}, "new number 1"},
      {{'2'}, "12"},
      {{'3'}, "123, no more digits"},
      {{'4'}, ""},  // refused: the number stays
      {{key_tab}, ""},  // Tab does nothing while a number is typed
      {{key_backspace}, "12"},
      {{key_enter}, "UNIT COST 12"},
      {{'3', '0', '0', key_enter}, "UNIT COST 44, 300 does not fit"},
      {{'x'}, ""},  // the cell now shows the 44 already said
      {{'-'}, "new number minus"},
      {{'5'}, "-5"},
      {{key_backspace}, "minus"},
      {{'0'}, ""},  // a leading zero leaves the number as it is
      {{'7', key_enter}, "UNIT COST -7"},
      {{key_shift_tab, '9', '9', '9', '9', '9'}, "99999, no more digits"},
      {{'9'}, ""},
      {{key_enter}, "PROGRAM COST -31073, 99999 does not fit"},
      {{'0', key_enter}, "PROGRAM COST 0"}}},
    {"a name as it is typed",
     {{{key_enter}, "Editing American 1, name REC00"},
      {{'k'}, "new name K"},
      {{'o'}, "KO"},
      {{'7'}, ""},  // no digit in a name
      {{key_backspace}, "K"},
      {{key_backspace}, "empty"},
      {{key_backspace}, ""},
      {{'z', 'o', 'r', 'a'}, "ZORA"},
      {{key_enter}, "name ZORA"},
      {{'b', key_down}, "name B"},  // Down ends the name and stays on it
      {{key_down}, "PROGRAM COST 44"},
      {{key_up, 'a'}, "new name A"},
      {repeat('q', 13), "name AQQQQQQQQQQQQQ"},  // the fourteenth letter ends it
      {{key_up, key_enter}, "American, AQQQQQQQQQQQQQ, 1 of 20"}}},
    {"a Soviet record with two figures",
     {{{key_tab, key_pgdn, key_pgdn}, "REC32, 12 of 21"},
      {repeat(key_down, 9), "REC41, 21 of 21"},
      {{key_enter}, "Editing Soviet 21, name REC41"},
      {{key_down}, "SAFETY 24"},
      {{key_down}, "MAX SAFETY 75"},
      {{key_down}, "END, Enter goes back"},
      {{key_down}, "name REC41"},
      {{key_shift_tab, key_enter}, "Soviet, REC41, 21 of 21"}}},
};

TEST(SpokenWords, AfterEachStepAreWhatChangedForTheUser)
{
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.what);
        fixture();
        Keys keys;
        std::vector<std::size_t> read_after;  // the key read that follows each step
        for (const Step& st : s.steps) {
            keys = keys + st.keys;
            read_after.push_back(keys.size());
        }
        Listening backend(keys);
        con::use_backend(&backend);
        try {
            displ();
        } catch (const con::ScriptExhausted&) {
        }
        con::use_backend(nullptr);
        ASSERT_EQ(backend.said.size(), keys.size() + 1);
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            EXPECT_EQ(backend.said[read_after[i]], s.steps[i].words);
        }
    }
}

TEST(SpokenWords, NamesAreSaidAsLettersAndAnEmptyOneAsEmpty)
{
    const struct {
        const char* what;
        std::vector<uint8_t> name;
        const char* words;
    } rows[] = {
        {"letters", {'K', 'O', 'R'}, "American, KOR, 1 of 20"},
        {"no letter at all", {}, "American, empty, 1 of 20"},
        {"control bytes and bytes past ASCII", {'A', 7, 0x1b, 0xb3, 'Z'}, "American, A???Z, 1 of 20"},
        {"markup", {'<', 'i', '>', '&'}, "American, <i>&, 1 of 20"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fixture();
        sys[0].hw = {};
        std::copy(r.name.begin(), r.name.end(), sys[0].hw.begin());
        Listening backend(Keys{});
        con::use_backend(&backend);
        EXPECT_THROW(displ(), con::ScriptExhausted);
        con::use_backend(nullptr);
        ASSERT_EQ(backend.said.size(), 1u);
        EXPECT_EQ(backend.said[0], r.words);
    }
}

page::spoken::Heard parts(const char* where, const char* what, const char* value)
{
    page::spoken::Heard h;
    h.where += where;
    h.what += what;
    h.value += value;
    return h;
}

TEST(SpokenWords, AreThePartsFromTheFirstThatChangedToTheLast)
{
    const struct {
        const char* what;
        page::spoken::Heard before, now;
        const char* words;
    } rows[] = {
        {"nothing changed", parts("A", "X", "1"), parts("A", "X", "1"), ""},
        {"the value", parts("A", "X", "1"), parts("A", "X", "2"), "2"},
        {"the field, its value the same", parts("A", "X", "1"), parts("A", "Y", "1"), "Y 1"},
        {"the place, the rest the same", parts("A", "X", "1"), parts("B", "X", "1"), "B, X 1"},
        {"empty parts are left out", parts("A", "X", ""), parts("B", "", ""), "B"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(page::spoken::words(r.before, r.now).view(), r.words);
    }
}

TEST(SpokenWords, TheSameStateTwiceIsSaidOnceAndAgainAfterForget)
{
    page::spoken::Heard h;
    h.where += "American";
    h.what += "REC01, 2 of 20";
    page::spoken::Voice voice;
    EXPECT_EQ(voice.next(h).view(), "American, REC01, 2 of 20");
    EXPECT_EQ(voice.next(h).view(), "");
    voice.forget();
    EXPECT_EQ(voice.next(h).view(), "American, REC01, 2 of 20");
}

}  // namespace
