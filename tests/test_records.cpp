// SPDX-License-Identifier: MIT
// The layout tables and the read and store rules of the figures.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/records.h"

namespace {

// The values are indexes into the figures table, and the layout test casts table positions back to
// them, so the order here must follow that table.
enum fig { progcost, unitcost, rdcost, safety, maxrd, maxsafe, weight, payload };

struct read_case {
    const char* what;
    int16_t row;
    fig f;
    // Bytes not listed stay as a new systems has them, which is zero.
    std::vector<std::pair<int, uint8_t>> bytes;  // parms offset, value
    int32_t shown;
};

// A two-byte figure is stored low byte first and read as signed, and a one-byte figure is signed
// too, except PROGRAM COST in row 18, which is read as 0 to 255.
TEST(RecordsFigures, ReadRule)
{
    // Worked cases: 0x10 and 0x27 give 0x2710, which is 10000. In row 3 MAX PAYLOAD takes its high
    // byte from offset 18, not 17, so 0x10 and 0x02 give 0x0210, or 528, and R&D COST reads the
    // same 0x02 as 2.
    const read_case cases[] = {
        {"WEIGHT 13=0x10 14=0x27", 0, weight, {{13, 0x10}, {14, 0x27}}, 10000},
        {"two-byte 0xFF 0xFF", 0, progcost, {{10, 0xFF}, {11, 0xFF}}, -1},
        {"two-byte low 0x00 high 0x80", 0, progcost, {{10, 0x00}, {11, 0x80}}, -32768},
        {"two-byte 0xFF 0x7F", 8, progcost, {{10, 0xFF}, {11, 0x7F}}, 32767},
        {"one-byte 0x80", 0, safety, {{5, 0x80}}, -128},
        {"one-byte 0x7F", 0, unitcost, {{12, 0x7F}}, 127},
        {"one-byte 0xFF", 20, maxsafe, {{18, 0xFF}}, -1},
        {"MAX PAYLOAD row 4", 4, payload, {{16, 0x34}, {17, 0x12}}, 0x1234},
        {"row 18 one-byte PROGRAM COST unsigned", 18, progcost, {{10, 0xFF}}, 255},
        {"row 18 PROGRAM COST ignores byte 38", 18, progcost, {{10, 0x05}, {38, 0x7F}}, 5},
        {"row 3 MAX PAYLOAD high byte is R&D COST's", 3, payload, {{16, 0x10}, {18, 0x02}}, 0x0210},
        {"row 3 R&D COST from the same byte", 3, rdcost, {{16, 0x10}, {18, 0x02}}, 2},
        {"row 19 WEIGHT", 19, weight, {{13, 0xE8}, {14, 0x03}}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        systems s;
        for (auto [at, v] : c.bytes)
            s.parms[static_cast<std::size_t>(at)] = v;
        // The read rule is tested just for figures the row has, so a wrong case in the table stops
        // here.
        ASSERT_TRUE(has_figure(c.row, figures[c.f]));
        EXPECT_EQ(read_figure(s, c.row, figures[c.f]), c.shown);
    }
}

struct store_case {
    const char* what;
    int16_t row;
    fig f;
    // Signed in the table; the cast at the call keeps the bit pattern, so -1 goes in as 0xFFFFFFFF
    // and its low bytes are stored.
    int32_t n;
    std::vector<std::pair<int, uint8_t>> bytes;  // every byte that changes
    int32_t shown;                               // read back afterwards
};

TEST(RecordsFigures, StoreRule)
{
    // Stores cut the number to the figure's width without an error. 200 is 0xC8 and reads back as
    // 200 - 256 = -56; 70000 is 0x11170, of which 0x1170, or 4464, remains; 300 in row 18's single
    // byte leaves 300 - 256 = 44.
    const store_case cases[] = {
        {"200 one-byte", 0, safety, 200, {{5, 200}}, -56},
        {"32768 two-byte", 0, progcost, 32768, {{10, 0x00}, {11, 0x80}}, -32768},
        {"-1 two-byte", 0, progcost, -1, {{10, 0xFF}, {11, 0xFF}}, -1},
        {"70000 WEIGHT, high bits dropped", 0, weight, 70000, {{13, 0x70}, {14, 0x11}}, 4464},
        {"row 18 PROGRAM COST 300", 18, progcost, 300, {{10, 44}}, 44},
        {"row 18 PROGRAM COST -1", 18, progcost, -1, {{10, 255}}, 255},
        {"row 3 MAX PAYLOAD 0x0A05", 3, payload, 0x0A05, {{16, 0x05}, {18, 0x0A}}, 0x0A05},
        {"row 3 R&D COST -3", 3, rdcost, -3, {{18, 0xFD}}, -3},
        {"row 20 MAX SAFETY 99", 20, maxsafe, 99, {{18, 99}}, 99},
        {"MAX R&D -128", 9, maxrd, -128, {{29, 0x80}}, -128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        systems s;
        store_figure(s, c.row, figures[c.f], static_cast<uint32_t>(c.n));
        // The whole array is compared, not just the listed bytes, so a store that touches a
        // neighbouring byte fails as well.
        std::array<uint8_t, 42> want{};
        for (auto [at, v] : c.bytes)
            want[static_cast<std::size_t>(at)] = v;
        EXPECT_EQ(s.parms, want);
        EXPECT_EQ(read_figure(s, c.row, figures[c.f]), c.shown);
    }
}

// Storing either figure of row 3 changes the other. 0x0A05 puts 0x0A in the shared byte, so R&D
// COST reads 10; setting that to 3 makes the payload 3 * 256 + 5 = 773, with its low byte kept.
TEST(RecordsFigures, Row3PayloadAndRdCostShareAByte)
{
    systems s;
    store_figure(s, 3, figures[payload], 0x0A05);
    EXPECT_EQ(read_figure(s, 3, figures[rdcost]), 10);
    store_figure(s, 3, figures[rdcost], 3);
    EXPECT_EQ(read_figure(s, 3, figures[payload]), 3 * 256 + 5);
}

TEST(RecordsFigures, FiguresOfEachLayoutRow)
{
    using F = std::vector<fig>;
    // The two full sets differ only in the last figure: rows 0 to 2 and 8 to 17 have WEIGHT, rows
    // 3 to 7 have MAX PAYLOAD.
    const F seven_w = {progcost, unitcost, rdcost, safety, maxrd, maxsafe, weight};
    const F seven_p = {progcost, unitcost, rdcost, safety, maxrd, maxsafe, payload};
    for (int16_t row = 0; row <= 20; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        F want;
        if (row <= 2 || (row >= 8 && row <= 17))
            want = seven_w;
        else if (row <= 7)
            want = seven_p;
        else if (row == 18)
            want = {progcost, rdcost, safety, maxrd, maxsafe};
        else if (row == 19)
            want = {progcost, safety, maxsafe, weight};
        else
            want = {safety, maxsafe};
        // Collected in table order, so the lists above must name their figures in that order too.
        F got;
        for (std::size_t f = 0; f < figures.size(); ++f)
            if (has_figure(row, figures[f]))
                got.push_back(static_cast<fig>(f));
        EXPECT_EQ(got, want);
    }
}

// Whatever is stored, no figure writes at or beyond its row's ct, and the
// marker 38 is never written.
TEST(RecordsFigures, StoresStayBelowCt)
{
    for (int16_t row = 0; row <= 20; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        systems s;
        // All bits set make every byte that a store reaches nonzero, so a zero byte afterwards was
        // not written.
        for (const auto& f : figures)
            if (has_figure(row, f))
                store_figure(s, row, f, 0xFFFFFFFFu);
        // ct[row] is used as the first offset outside the row's own bytes; from there to the end
        // everything must still be zero.
        for (std::size_t j = static_cast<std::size_t>(ct[row]); j < s.parms.size(); ++j)
            EXPECT_EQ(s.parms[j], 0) << "byte " << j;
    }
}

}  // namespace
