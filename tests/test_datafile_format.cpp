// SPDX-License-Identifier: MIT
// Decoding and encoding RAST.DAT images: sound files byte for byte, the layout
// written, the bytes after the trailer, every name-length byte.
#include <gtest/gtest.h>


#include "tests/datafile_support.h"

namespace {

using namespace datafile_tests;

using testsupport::record_offset;
using testsupport::set_name;

TEST(DatafileRoundTrip, GeneratedSoundFilesByteForByte)
{
    for (auto var : {"sound", "trailing", "empty", "short"}) {
        for (uint64_t seed = 1; seed <= 25; ++seed) {
            SCOPED_TRACE(std::string(var) + " seed " + std::to_string(seed));
            const auto bytes = *rastgen::variant(var, seed);
            decode(bytes);
            EXPECT_EQ(ft, 0);
            expect_invariants();
            EXPECT_EQ(encode(), bytes);
        }
    }
}

TEST(DatafileRoundTrip, DecodeGivesTheGeneratorsRecords)
{
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const file_image img = rastgen::realistic(seed);
        decode(img.bytes());
        EXPECT_EQ(snapshot(), expected(img));
    }
}

// Damaged and odd files: the first save mends them, and what it writes then
// loads and saves back unchanged.
TEST(DatafileRoundTrip, AnyVariantIsStableAfterOneSave)
{
    for (auto var : rastgen::variant_names()) {
        for (uint64_t seed = 1; seed <= 25; ++seed) {
            SCOPED_TRACE(std::string(var) + " seed " + std::to_string(seed));
            decode(*rastgen::variant(var, seed));
            expect_invariants();
            const auto b1 = encode();
            EXPECT_EQ(b1.size(), saved_length());
            const state after_save = snapshot();
            decode(b1);
            EXPECT_EQ(ft, 0);
            EXPECT_EQ(snapshot(), after_save);
            EXPECT_EQ(encode(), b1);
        }
    }
}

TEST(DatafileEncode, NameLengthByteAndFirstParameterByte)
{
    struct row {
        std::size_t index;
        std::string name;
        uint8_t L, parm0;
    };
    const row rows[] = {
        {0, "", 255, 237},         {0, "A", 0, 238},          {0, "KOLVEX", 5, 243},
        {5, "DRAVOKIN", 7, 245},   {0, "ABCDEFGHIJKLMN", 13, 251}, {18, "AB", 1, 239},
        {21, "Z", 0, 238},         {41, "TRAXOLMUNDIVEK", 13, 251}, {30, "", 255, 237},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("record " + std::to_string(r.index) + " '" + r.name + "'");
        decode({});
        set_name(sys[r.index], r.name);
        const auto out = encode();
        ASSERT_EQ(out.size(), saved_length());
        const std::size_t at = record_offset(r.index);
        EXPECT_EQ(out[at], r.L);
        EXPECT_EQ(std::string(out.begin() + static_cast<std::ptrdiff_t>(at + 1),
                              out.begin() + static_cast<std::ptrdiff_t>(at + 1 + r.name.size())),
                  r.name);
        EXPECT_EQ(out[at + 1 + r.name.size()], r.parm0);
        EXPECT_EQ(sys[r.index].parms[0], r.parm0);  // the saver writes it into sys too
    }
}

TEST(DatafileEncode, LayoutOfAWholeFile)
{
    const auto bytes = *rastgen::variant("sound", 7);
    decode(bytes);
    const auto out = encode();
    std::size_t at = 0;
    auto expect_block = [&](const std::array<uint8_t, 250>& b, std::size_t len) {
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(len),
                               out.begin() + static_cast<std::ptrdiff_t>(at)));
        at += len;
    };
    expect_block(a1, a1_len);
    for (std::size_t i = 0; i < 42; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        if (i == 21)
            expect_block(a2, a2_len);
        const std::string n = name_of(sys[i]);
        EXPECT_EQ(out[at], static_cast<uint8_t>(n.size() - 1));
        at += 1 + n.size();
        const auto cl_i = static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]);
        EXPECT_TRUE(std::equal(sys[i].parms.begin(), sys[i].parms.begin() + static_cast<std::ptrdiff_t>(cl_i),
                               out.begin() + static_cast<std::ptrdiff_t>(at)));
        at += cl_i;
    }
    expect_block(a3, a3_len);
    EXPECT_EQ(at, out.size());
}

// A Soviet record is saved as the American record in the same place on its
// side: with equal records the two halves of the file are the same bytes.
TEST(DatafileEncode, SovietRecordsAreLaidOutLikeTheirAmericanCounterparts)
{
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        decode(*rastgen::variant("sound", seed));
        for (std::size_t r = 0; r < 21; ++r)
            sys[21 + r] = sys[r];
        const auto out = encode();
        const std::size_t records = out.size() - a1_len - a2_len - a3_len - tail.size();
        ASSERT_EQ(records % 2, 0u);
        const auto american = out.begin() + static_cast<std::ptrdiff_t>(a1_len);
        const auto soviet = american + static_cast<std::ptrdiff_t>(records / 2 + a2_len);
        EXPECT_TRUE(std::equal(american, american + static_cast<std::ptrdiff_t>(records / 2), soviet));
    }
}

TEST(DatafileEncode, ParameterBytesBeyondCtAreNeverWritten)
{
    decode(*rastgen::variant("sound", 3));
    for (auto& s : sys)
        for (std::size_t j = 1; j < s.parms.size(); ++j)
            s.parms[j] = 0xEE;
    const auto out = encode();
    EXPECT_EQ(out.size(), saved_length());
    decode(out);
    expect_invariants();
    for (std::size_t i = 0; i < 42; ++i) {
        const auto n = static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]);
        for (std::size_t j = 1; j < n; ++j)
            ASSERT_EQ(sys[i].parms[j], 0xEE) << "record " << i << " byte " << j;
    }
}

TEST(DatafileEncode, ANameWithAZeroByteIsCutThere)
{
    file_image img = rastgen::realistic(4);
    img.recs[6].L = 4;
    img.recs[6].name = {'A', 'B', 0, 'D', 'E'};
    decode(img.bytes());
    EXPECT_EQ(name_of(sys[6]), "AB");
    EXPECT_EQ(sys[6].hw[3], 'D');  // the loader keeps what the file holds
    const auto out = encode();
    const std::size_t at = record_offset(6);
    EXPECT_EQ(out[at], 1);
    EXPECT_EQ(out[at + 1], 'A');
    EXPECT_EQ(out[at + 2], 'B');
    EXPECT_EQ(out[at + 3], 239);
}

TEST(DatafileTail, BytesAfterTheTrailerAreCarried)
{
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        const auto bytes = *rastgen::variant("trailing", seed);
        const auto sound = *rastgen::variant("sound", seed);
        ASSERT_GT(bytes.size(), sound.size());
        decode(bytes);
        EXPECT_EQ(tail, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(sound.size()), bytes.end()));
        EXPECT_EQ(encode(), bytes);
    }
}

// Every value of the name-length byte in one record: at most 14 bytes are
// kept, hw[14] stays 0, and the records after it load as if it were sound.
TEST(DatafileNames, EveryNameLengthByte)
{
    const file_image base = rastgen::realistic(13);
    for (std::size_t index : {0, 3, 10, 20, 21, 41}) {
        for (int L = 0; L <= 255; ++L) {
            SCOPED_TRACE("record " + std::to_string(index) + " L=" + std::to_string(L));
            file_image img = base;
            auto& r = img.recs[index];
            r.L = static_cast<uint8_t>(L);
            r.name.clear();
            if (L != 255)
                for (int j = 0; j <= L; ++j)
                    r.name.push_back(static_cast<uint8_t>('A' + j % 26));
            r.parms[0] = static_cast<uint8_t>(L - 18);
            decode(img.bytes());
            ASSERT_EQ(ft, 0);
            expect_invariants();
            state want = expected(img);
            want.names[index] = want.names[index].substr(0, 14);
            ASSERT_EQ(snapshot(), want);
        }
    }
}

// The size of what the saver writes, from the format's own figures rather
// than its tables: 2129 bytes (206 + 233 + 224 for the blocks, 2 x 21
// name-length bytes, 2 x 712 parameter bytes) and one byte for every letter
// of the 42 names, so at most 2717.
TEST(DatafileEncode, AFileIs2129BytesAndOneForEveryLetter)
{
    struct row {
        const char* what;
        std::size_t letters;  // of every name
    };
    for (const row r : {row{"one letter each", 1}, row{"seven each", 7}, row{"fourteen each", 14}}) {
        SCOPED_TRACE(r.what);
        decode(*rastgen::variant("sound", 2));
        for (int i = 0; i < 42; ++i)
            set_name(i, std::string(r.letters, 'Q'));
        EXPECT_EQ(encode().size(), 2129 + 42 * r.letters);
    }
}

}  // namespace
