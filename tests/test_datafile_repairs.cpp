// SPDX-License-Identifier: MIT
// The two repairs the loader makes to damaged files, and the notes it gives
// of repairs, name lengths and where a file ends.
#include <gtest/gtest.h>


#include "tests/datafile_support.h"

namespace {

using namespace datafile_tests;

using testsupport::record_offset;

// A file with a BOOSTERS-damaged record at `boosters` (when below 42) and
// record 10 given name-length byte `L10` and `extra` stray bytes.
file_image damaged(std::size_t boosters, uint8_t L10, std::size_t extra)
{
    file_image img = rastgen::realistic(11);
    if (boosters < 42) {
        auto& b = img.recs[boosters];
        b.L = 0;
        b.name = {'Q', 255, 'W', 'E', 'R', 'T', 'Y', 'U', 'I'};
    }
    auto& a = img.recs[10];
    a.L = L10;
    a.name.assign(L10 == 255 ? 0 : std::size_t{L10} + 1, 'K');
    if (L10 == 0)
        a.parms[0] = 238;  // as the saver writes it after one letter
    a.name.insert(a.name.end(), extra, 'X');
    return img;
}

TEST(DatafileRepairs, BoostersAndApollo)
{
    struct row {
        const char* what;
        std::size_t boosters;  // index of the BOOSTERS-damaged record, 42 for none
        uint8_t L10;
        std::size_t extra;     // stray bytes after record 10's name
        const char* name10;    // what record 10 loads as
        int8_t ft;
    };
    const row rows[] = {
        {"BOOSTERS at 0, record 10 L=1", 0, 1, 4, "APOLLO", 1},
        {"BOOSTERS at 9, record 10 L=5", 9, 5, 4, "APOLLO", 1},
        {"BOOSTERS at 4, record 10 L=13", 4, 13, 4, "APOLLO", 1},
        {"BOOSTERS at 4, record 10 empty (L=255)", 4, 255, 4, "APOLLO", 1},
        {"BOOSTERS at 4, record 10 long L=40", 4, 40, 4, "APOLLO", 1},
        {"BOOSTERS at 4, record 10 L=0 takes the one-letter path", 4, 0, 0, "K", 1},
        {"no BOOSTERS: record 10 stays", 42, 5, 0, "KKKKKK", 0},
        {"BOOSTERS at 10 itself", 10, 0, 0, "BOOSTERS", 1},
        {"BOOSTERS after 10: record 10 stays", 12, 3, 0, "KKKK", 1},
        {"BOOSTERS on the Soviet side", 25, 3, 0, "KKKK", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        file_image img = damaged(r.boosters, r.L10, r.extra);
        if (r.boosters == 10)
            img.recs[10].name = {'Q', 255, 'W', 'E', 'R', 'T', 'Y', 'U', 'I'};
        decode(img.bytes());
        expect_invariants();
        EXPECT_EQ(ft, r.ft);
        state want = expected(img);
        if (r.boosters < 42)
            want.names[r.boosters] = "BOOSTERS";
        want.names[10] = r.name10;
        EXPECT_EQ(snapshot(), want);  // every other record, and the blocks, stay aligned

        // The next save writes them as sound records.
        const auto out = encode();
        decode(out);
        EXPECT_EQ(ft, 0);
        if (r.boosters < 42) {
            EXPECT_EQ(name_of(sys[r.boosters]), "BOOSTERS");
            EXPECT_EQ(out[record_offset(r.boosters)], 7);
            EXPECT_EQ(sys[r.boosters].parms[0], 245);
        }
        EXPECT_EQ(name_of(sys[10]), r.name10);
        if (std::string(r.name10) == "APOLLO") {
            EXPECT_EQ(out[record_offset(10)], 5);
            EXPECT_EQ(sys[10].parms[0], 243);
        }
    }
}

TEST(DatafileRepairs, NoneOnASoundOneLetterRecord)
{
    file_image img = rastgen::realistic(12);
    for (std::size_t i : {3, 10, 20, 21, 41})
        rastgen::set_sound_name(img.recs[i], "V");
    decode(img.bytes());
    EXPECT_EQ(ft, 0);
    EXPECT_EQ(snapshot(), expected(img));
}

TEST(DatafileRepairs, GeneratedBoostersVariant)
{
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        decode(*rastgen::variant("boosters", seed));
        EXPECT_EQ(ft, 1);
        EXPECT_EQ(name_of(sys[10]), "APOLLO");
        int boosters = 0;
        for (std::size_t i = 0; i < 10; ++i)
            boosters += name_of(sys[i]) == "BOOSTERS";
        EXPECT_EQ(boosters, 1);
    }
}

// What the loader notes on its way: the name-length bytes, the repairs and
// the part in which a short file ends. Loading with notes loads the same.
TEST(DatafileNotes, RepairsNameLengthsAndWhereAFileEnds)
{
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("boosters seed " + std::to_string(seed));
        const auto bytes = *rastgen::variant("boosters", seed);
        load_notes notes;
        decode(bytes, &notes);
        ASSERT_GE(notes.boosters, 0);
        EXPECT_EQ(name_of(sys[static_cast<std::size_t>(notes.boosters)]), "BOOSTERS");
        EXPECT_EQ(notes.L[static_cast<std::size_t>(notes.boosters)], 0);
        EXPECT_TRUE(notes.apollo);
        EXPECT_EQ(notes.cut_in, load_notes::part::none);
        const auto with = encode();
        decode(bytes);
        EXPECT_EQ(encode(), with);
    }
    const auto full = *rastgen::variant("sound", 1);
    load_notes notes;
    decode(full, &notes);
    EXPECT_EQ(notes.boosters, -1);
    EXPECT_FALSE(notes.apollo);
    EXPECT_EQ(notes.cut_in, load_notes::part::none);
    EXPECT_EQ(notes.L[3], name_of(sys[3]).size() - 1);
    struct row {
        std::size_t length;
        load_notes::part part;
        int record;
    };
    const row rows[] = {
        {0, load_notes::part::header, -1},
        {205, load_notes::part::header, -1},
        {206, load_notes::part::record, 0},
        {record_offset(5) - 1, load_notes::part::record, 4},
        {record_offset(5), load_notes::part::record, 5},
        {record_offset(21) - 1, load_notes::part::middle, -1},
        {record_offset(21) + 1, load_notes::part::record, 21},
        {full.size() - 224, load_notes::part::trailer, -1},
        {full.size() - 1, load_notes::part::trailer, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("cut to " + std::to_string(r.length));
        decode(full);
        decode(std::span(full).first(r.length), &notes);
        EXPECT_EQ(notes.cut_in, r.part);
        EXPECT_EQ(notes.cut_record, r.record);
    }
}

}  // namespace
