// SPDX-License-Identifier: MIT
// Patches in process: diff's patch applied onto A gives B's bytes as the
// editor would save them, through the patch's text too, on the generator's
// variants; patches on different records commute; what apply does with a
// member that holds the old value, the new one or another; and the one
// line a bad patch gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/data.h"
#include "rastdat/differences.h"
#include "rastdat/patch.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"
#include "tests/rastdat_support.h"

namespace {

using namespace rastdat;
using namespace rastdat_tests;
using testsupport::set_name;

// A file loaded as a save would write it.
data_snapshot loaded(const std::vector<uint8_t>& file)
{
    decode(file);
    set_name_length_bytes();
    return data_snapshot::take();
}

// The patch from A to B, through its JSON text.
patch patch_between(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const data_snapshot sa = loaded(a);
    const data_snapshot sb = loaded(b);
    return read_patch(write_patch(patch_of(compare(sa, sb))));
}

TEST(RastdatPatch, ApplyingDiffOfAAndBOntoAGivesBAsSaved)
{
    const auto names = rastgen::variant_names();
    int pairs = 0;
    for (std::size_t x = 0; x < names.size(); ++x) {
        for (std::size_t y = 0; y < names.size(); ++y) {
            for (uint64_t seed = 1; seed <= 2; ++seed) {
                const auto a = variant(names[x], seed), b = variant(names[y], seed + 10);
                SCOPED_TRACE(std::string(names[x]) + " -> " + std::string(names[y]) + " seed " + std::to_string(seed));
                const patch p = patch_between(a, b);
                // Before A is loaded: saved() loads B.
                const auto want = saved(b);
                decode(a);
                EXPECT_TRUE(apply_patch(p, on_conflict::keep, "P", "A").empty());
                EXPECT_EQ(encode(), want);
                // Once more changes nothing and is no conflict.
                EXPECT_TRUE(apply_patch(p, on_conflict::keep, "P", "A").empty());
                EXPECT_EQ(encode(), want);
                ++pairs;
            }
        }
    }
    EXPECT_EQ(pairs, static_cast<int>(names.size() * names.size() * 2));
}

TEST(RastdatPatch, PatchOfAFileOntoItselfIsEmpty)
{
    const auto a = variant("boosters", 3);
    const patch p = patch_between(a, saved(a));
    EXPECT_TRUE(p.empty());
}

// B1 changes American records and the header, B2 Soviet ones, the middle
// block and the tail: applied in either order they give the same bytes.
TEST(RastdatPatch, PatchesOnDifferentRecordsCommute)
{
    for (auto var : rastgen::variant_names()) {
        SCOPED_TRACE(std::string(var));
        const auto base = saved(variant(var, 4));
        decode(base);
        set_name(2, "ALPHA");
        store_figure(sys[3], 3, fig("MAX PAYLOAD"), 0x0710);
        sys[0].parms[2] ^= 0x55;
        a1[5] ^= 1;
        const auto b1 = encode();
        decode(base);
        store_figure(sys[30], layout_row(30), fig("SAFETY"), 44);
        a2[100] ^= 2;
        tail.push_back(9);
        const auto b2 = encode();
        const patch p1 = patch_between(base, b1), p2 = patch_between(base, b2);
        decode(base);
        ASSERT_TRUE(apply_patch(p1, on_conflict::keep, "1", "F").empty());
        ASSERT_TRUE(apply_patch(p2, on_conflict::keep, "2", "F").empty());
        const auto one_two = encode();
        decode(base);
        ASSERT_TRUE(apply_patch(p2, on_conflict::keep, "2", "F").empty());
        ASSERT_TRUE(apply_patch(p1, on_conflict::keep, "1", "F").empty());
        EXPECT_EQ(encode(), one_two);
        decode(one_two);
        EXPECT_EQ(name_bytes(sys[2]), std::vector<uint8_t>({'A', 'L', 'P', 'H', 'A'}));
        EXPECT_EQ(read_figure(sys[30], layout_row(30), fig("SAFETY")), 44);
        EXPECT_EQ(tail.back(), 9);
    }
}

// Each kind of member, in a file that holds the patch's old value, its new
// value, or another: taken, left, or a conflict that is kept or overridden.
TEST(RastdatPatch, OldTakesNewNewIsLeftOtherIsAConflict)
{
    const auto base = saved(variant("sound", 5));
    struct member {
        const char* what;
        std::function<void(int)> set;  // 0: as in A, 1: as in B, 2: another value
        std::function<int()> get;      // the same numbering, -1 for none of them
    };
    auto name_is = [](const char* n) { return name_bytes(sys[4]) == std::vector<uint8_t>(n, n + strlen(n)); };
    const member members[] = {
        {"name", [](int k) { set_name(4, k == 0 ? "OLDNAME" : k == 1 ? "NEWNAME" : "THIRD"); },
         [&] { return name_is("OLDNAME") ? 0 : name_is("NEWNAME") ? 1 : name_is("THIRD") ? 2 : -1; }},
        {"figure", [](int k) { store_figure(sys[5], 5, fig("UNIT COST"), k == 0 ? 10 : k == 1 ? 20 : 30); },
         [] {
             const int v = read_figure(sys[5], 5, fig("UNIT COST"));
             return v == 10 ? 0 : v == 20 ? 1 : v == 30 ? 2 : -1;
         }},
        {"parameter byte", [](int k) { sys[6].parms[2] = static_cast<uint8_t>(k == 0 ? 1 : k == 1 ? 2 : 3); },
         [] { return sys[6].parms[2] - 1; }},
        {"header byte", [](int k) { a1[7] = static_cast<uint8_t>(k == 0 ? 1 : k == 1 ? 2 : 3); },
         [] { return a1[7] - 1; }},
        {"tail", [](int k) { tail = k == 0 ? std::vector<uint8_t>{} : k == 1 ? std::vector<uint8_t>{7} : std::vector<uint8_t>{8, 8}; },
         [] { return tail.empty() ? 0 : tail == std::vector<uint8_t>{7} ? 1 : tail.size() == 2 ? 2 : -1; }},
    };
    struct row {
        int file;  // what the file holds
        on_conflict mode;
        int after;
        bool finding;
    };
    const row rows[] = {
        {0, on_conflict::keep, 1, false},
        {1, on_conflict::keep, 1, false},
        {2, on_conflict::keep, 2, true},
        {2, on_conflict::take, 1, true},
    };
    for (const auto& m : members) {
        decode(base);
        m.set(0);
        const auto a = encode();
        m.set(1);
        const patch p = patch_between(a, encode());
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(m.what) + ", file holds " + std::to_string(r.file) +
                         (r.mode == on_conflict::take ? ", forced" : ""));
            decode(a);
            m.set(r.file);
            const auto found = apply_patch(p, r.mode, "mod.json", "RAST.DAT");
            EXPECT_EQ(m.get(), r.after);
            ASSERT_EQ(found.size(), r.finding ? 1u : 0u);
            if (r.finding) {
                EXPECT_NE(found[0].text.find("mod.json changes "), std::string::npos) << found[0].text;
            }
        }
    }
}

TEST(RastdatPatch, AConflictNamesRecordMemberValuesAndFile)
{
    const auto base = saved(variant("sound", 6));
    decode(base);
    store_figure(sys[24], layout_row(24), fig("UNIT COST"), 11);
    const auto a = encode();
    store_figure(sys[24], layout_row(24), fig("UNIT COST"), 15);
    const patch p = patch_between(a, encode());
    decode(a);
    store_figure(sys[24], layout_row(24), fig("UNIT COST"), 13);
    const auto found = apply_patch(p, on_conflict::keep, "mod.json", "RAST.DAT");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].where, "soviet 4: UNIT COST");
    EXPECT_EQ(found[0].text, "mod.json changes 11 to 15; RAST.DAT has 13");
}

// American 4's MAX PAYLOAD high byte is its R&D COST: a patch that gives
// the two values that cannot both stand is refused, and nothing is stored.
TEST(RastdatPatch, FiguresOnASharedByteThatCannotBothStandAreRefused)
{
    decode(saved(variant("sound", 8)));
    store_figure(sys[3], 3, fig("MAX PAYLOAD"), 0x0710);  // R&D COST 7
    const auto file = encode();
    const std::string text = R"({"format": "rastdat-patch", "version": 1, "records": [{"side": "american",
        "position": 4, "changes": {"R&D COST": {"old": 5, "new": 7}, "MAX PAYLOAD": {"old": 1808, "new": 2320}}}]})";
    const patch p = read_patch(text);
    for (const auto mode : {on_conflict::keep, on_conflict::take}) {
        decode(file);
        EXPECT_EQ(refusal([&] { apply_patch(p, mode, "P", "F"); }),
                  "line 2: records[0] (american 4): R&D COST: 7 does not stand: a figure that shares its byte "
                  "makes it 9");
        EXPECT_EQ(encode(), file);
    }
}

// --force over two patches on figures that share a byte, for every layout
// where two figures do (soviet 4's R&D COST is its MAX PAYLOAD's high
// byte): an override writes only the bytes its patch changes, and every
// figure whose value it changes is listed.
TEST(RastdatPatch, ForceOverridesPerByteAndListsEveryFigureItChanges)
{
    const auto base = saved(variant("sound", 5));
    int pairs = 0;
    for (int16_t row = 0; row < 21; ++row) {
        const auto index = static_cast<int16_t>(row + 21);
        for (const auto& f : figures) {
            for (const auto& g : figures) {
                if (&f == &g || !has_figure(row, f) || !has_figure(row, g))
                    continue;
                const figure_bytes fb = bytes_of(row, f), gb = bytes_of(row, g);
                // j: the byte they share; k: f's other byte, which g has not.
                const int16_t j = fb.lo == gb.lo || fb.lo == gb.hi ? fb.lo : fb.hi >= 0 && (fb.hi == gb.lo || fb.hi == gb.hi) ? fb.hi : -1;
                const int16_t k = j == fb.lo ? fb.hi : fb.lo;
                if (j < 0 || k < 0 || k == gb.lo || k == gb.hi)
                    continue;
                ++pairs;
                SCOPED_TRACE(std::string("soviet row ") + std::to_string(row) + ": " + g.label + " then " + f.label);
                const auto ju = static_cast<std::size_t>(j), ku = static_cast<std::size_t>(k);
                auto with = [&](std::initializer_list<std::pair<std::size_t, uint8_t>> bytes) {
                    decode(base);
                    for (const auto& [at, x] : bytes)
                        sys[static_cast<std::size_t>(index)].parms[at] ^= x;
                    return encode();
                };
                // The first patch changes the shared byte (and so both
                // figures), the second only f's other byte, or, as a patch
                // written by hand, f whole without a word of g.
                const patch first = patch_between(base, with({{ju, 0x01}}));
                const auto second_file = with({{ku, 0x02}});
                const patch second = patch_between(base, second_file);
                const auto whole_file = with({{ku, 0x02}, {ju, 0x04}});
                patch whole = patch_between(base, whole_file);
                std::erase_if(whole.records[0].figures, [&g](const figure_patch& x) { return x.f == &g; });
                ASSERT_EQ(whole.records[0].figures.size(), 1u);

                auto apply_both = [&](const patch& later) {
                    decode(base);
                    EXPECT_TRUE(apply_patch(first, on_conflict::take, "one.json", "RAST.DAT").empty());
                    std::vector<std::string> named;
                    for (const auto& x : apply_patch(later, on_conflict::take, "two.json", "RAST.DAT"))
                        named.push_back(x.where);
                    std::sort(named.begin(), named.end());
                    return named;
                };
                const std::string label = record_label(index) + ": ";
                // The second leaves the shared byte to the first.
                EXPECT_EQ(apply_both(second), std::vector<std::string>{label + f.label});
                const auto& s = sys[static_cast<std::size_t>(index)];
                decode(base);
                const uint8_t shared_base = sys[static_cast<std::size_t>(index)].parms[ju];
                decode(second_file);
                const uint8_t other_second = sys[static_cast<std::size_t>(index)].parms[ku];
                apply_both(second);
                EXPECT_EQ(s.parms[ju], shared_base ^ 0x01);
                EXPECT_EQ(s.parms[ku], other_second);
                // The whole f overrides g's byte too: both are listed.
                std::vector<std::string> both{label + f.label, label + g.label};
                std::sort(both.begin(), both.end());
                EXPECT_EQ(apply_both(whole), both);
                EXPECT_EQ(s.parms[ju], shared_base ^ 0x04);
            }
        }
    }
    EXPECT_GT(pairs, 0) << "no layout has two figures on one byte";
}

TEST(RastdatPatch, BadPatchesNameTheLineTheRecordAndTheMember)
{
    decode(saved(variant("sound", 7)));
    const auto a = encode();
    store_figure(sys[1], 1, fig("SAFETY"), 9);
    set_name(1, "RENAMED");
    sys[1].parms[2] ^= 1;
    a3[4] ^= 1;
    const std::string good = write_patch(patch_of(compare(loaded(a), loaded(encode()))));
    using oj = nlohmann::ordered_json;
    struct row {
        const char* what;
        std::function<void(oj&)> edit;
        std::string message;
    };
    const row rows[] = {
        {"wrong format", [](oj& d) { d["format"] = "rastdat"; }, "format: not \"rastdat-patch\""},
        {"wrong version", [](oj& d) { d["version"] = 2; }, "version: not 1"},
        {"unknown top member", [](oj& d) { d["comment"] = 1; }, "unknown member \"comment\""},
        {"no such position", [](oj& d) { d["records"][0]["position"] = 22; },
         "records[0]: position: american has no position 22"},
        {"bad side", [](oj& d) { d["records"][0]["side"] = "lunar"; }, "records[0]: side: \"lunar\" is neither"},
        {"record twice", [](oj& d) { d["records"].push_back(d["records"][0]); },
         "records[1] (american 2): american 2 is in the patch twice"},
        {"figure the record has not", [](oj& d) { d["records"][0]["changes"]["MAX PAYLOAD"] = {{"old", 1}, {"new", 2}}; },
         "records[0] (american 2): MAX PAYLOAD: this record has no MAX PAYLOAD"},
        {"value that does not fit", [](oj& d) { d["records"][0]["changes"]["SAFETY"]["new"] = 300; },
         "records[0] (american 2): SAFETY: new: 300 does not fit (-128..127)"},
        {"fraction", [](oj& d) { d["records"][0]["changes"]["SAFETY"]["new"] = 4.5; },
         "SAFETY: 4.5 is a fraction, not an integer"},
        {"no old", [](oj& d) { d["records"][0]["changes"]["SAFETY"].erase("old"); }, "SAFETY: no \"old\""},
        {"unknown change", [](oj& d) { d["records"][0]["changes"]["SAFTEY"] = 1; },
         "records[0] (american 2): changes: unknown member \"SAFTEY\""},
        {"name not text", [](oj& d) { d["records"][0]["changes"]["name"]["new"] = "A\x1b"; },
         "name: \"A\\x1b\" holds bytes that are not printable ASCII"},
        {"byte a figure gives", [](oj& d) { d["records"][0]["changes"]["bytes"][0]["at"] = 12; },
         "byte 12 is given by a figure"},
        {"byte past the record", [](oj& d) { d["records"][0]["changes"]["bytes"][0]["at"] = 40; },
         "byte 40 is past the record's 33 parameter bytes"},
        {"range of two lengths", [](oj& d) { d["trailer"][0]["new"] = "0102"; }, "old and new are not bytes of one length"},
        {"range past the block", [](oj& d) { d["trailer"][0]["at"] = 224; }, "byte 224 is past the block's 224 bytes"},
        {"not hex", [](oj& d) { d["trailer"][0]["old"] = "zz"; }, "trailer[0]: not hex"},
        {"no changes", [](oj& d) { d["records"][0].erase("changes"); }, "records[0] (american 2): no \"changes\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto doc = oj::parse(good);
        r.edit(doc);
        const std::string why = refusal([&] { read_patch(doc.dump(2)); });
        EXPECT_NE(why.find(r.message), std::string::npos) << why;
        EXPECT_EQ(why.rfind("line ", 0), 0u) << why;
    }
}

}  // namespace
