// SPDX-License-Identifier: MIT
// What rastdat's show, diff and check say about small fixtures, in process.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "rastdat/commands.h"

#include "tests/rastdat_support.h"

namespace {

using namespace rastdat;
using namespace rastdat_tests;
using testsupport::name_of;
using testsupport::set_name;
using testsupport::temp_dir;
using testsupport::write_bytes;

// Runs one command in process with string streams for its two outputs. It returns what went to the
// first, stores the exit code in status, and replaces *err with the second when a pointer is
// given. A test must read status in a statement after the call, because a later run overwrites it.
std::string run(const std::function<int(std::ostream&, std::ostream&)>& cmd, int& status, std::string* err = nullptr)
{
    std::ostringstream out, e;
    status = cmd(out, e);
    if (err)
        *err = e.str();
    return out.str();
}

TEST(RastdatShow, TableOfASmallFixture)
{
    temp_dir dir;
    decode(variant("sound", 1));
    // The name holds a raw escape byte, which a terminal would act on. The table has to spell it
    // out as the four characters \x1b.
    set_name(0, "AB\x1b]0;X");
    // Index 17 is the record without a position, so later American records count one lower: index
    // 16 would be position 17, and index 18 is position 18, not 19.
    set_name(17, "HIDDENONE");
    set_name(20, "");
    struct value {
        int16_t index;
        const char* label;
        int32_t v;
    };
    // Negative values and the signed byte's low end, -128, check that the sign survives storing,
    // encoding and printing.
    const value values[] = {{0, "PROGRAM COST", -234}, {0, "WEIGHT", 18853},  {3, "MAX PAYLOAD", 907},
                            {18, "PROGRAM COST", 255}, {20, "SAFETY", 21},    {20, "MAX SAFETY", 81},
                            {17, "UNIT COST", -1},     {41, "SAFETY", -128}};
    // The cast wraps a negative value, so -1 is passed as 4294967295 and has to be shown as -1
    // again.
    for (const auto& v : values)
        store_figure(sys[static_cast<std::size_t>(v.index)], layout_row(v.index), fig(v.label), static_cast<uint32_t>(v.v));
    write_bytes(dir / "RAST.DAT", encode());
    int status = -1;
    const std::string out = run([&](auto& o, auto& e) { return cmd_show(dir / "RAST.DAT", std::nullopt, o, e); }, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    // Two heading lines, 42 records, the note on the unlisted record.
    ASSERT_EQ(lines.size(), 45u);
    // Because trailing blanks are cut, a row can stop before its last columns. The lookups below
    // allow for that.
    for (const auto& l : lines) {
        EXPECT_LE(l.size(), 80u) << l;
        EXPECT_TRUE(l.empty() || l.back() != ' ') << "a line ends in blanks: " << l;
    }
    const std::string& head = lines[1];
    EXPECT_EQ(head.substr(0, 18), "SIDE     POS NAME ");
    EXPECT_EQ(lines[44], "POS -: the record the selection screen never lists");
    // Where each column ends: after each word of the lower heading line.
    std::vector<std::size_t> ends;
    // Each pass finds the start of a word, then moves to the blank after it or to the end of the
    // line. For "SIDE     POS NAME " that gives 4, 12 and 17.
    for (std::size_t at = 0; (at = head.find_first_not_of(' ', at)) != std::string::npos;) {
        at = std::min(head.find(' ', at), head.size());
        ends.push_back(at);
    }
    // Side, position and name come first, then one column per figure in the order of the figures
    // array. This holds only while each column has exactly one word in the lower heading.
    ASSERT_EQ(ends.size(), 3 + figures.size());
    const std::size_t name_at = head.find("NAME");
    // Cuts the columns from at up to, but not including, end and drops trailing blanks. If all are
    // blank, the search gives npos, adding 1 wraps to 0, and the result is empty, as for the
    // record with no name.
    auto text_under = [&](const std::string& line, std::size_t at, std::size_t end) {
        std::string t = line.substr(at, std::min(end, line.size()) - at);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    // Numbers stand right-aligned under their heading; a figure the record has not is blank.
    auto under = [&](const std::string& line, const std::string& label) {
        // The figure's place in the array is also its column number after the first three.
        const std::size_t k = static_cast<std::size_t>(figure_by_label(label) - figures.data());
        const std::size_t end = ends[3 + k];
        if (end > line.size())
            return std::string();
        // Looks back from the column's last character to the nearest blank. With end 20 and "-234"
        // in 16 to 19, the blank is at 15 and start is 16. If the last character is itself blank,
        // start equals end and the result is empty.
        const std::size_t start = line.find_last_of(' ', end - 1) + 1;
        return line.substr(start, end - start);
    };
    // Skips the two heading lines, so record 41 is lines[43].
    auto row = [&](int index) { return lines[static_cast<std::size_t>(index) + 2]; };
    EXPECT_EQ(text_under(row(0), 0, 9), "american");
    EXPECT_EQ(text_under(row(0), 9, name_at), "1");
    EXPECT_EQ(text_under(row(0), name_at, name_at + 15), "AB\\x1b]0;X");
    EXPECT_EQ(under(row(0), "PROGRAM COST"), "-234");
    EXPECT_EQ(under(row(0), "WEIGHT"), "18853");
    EXPECT_EQ(under(row(0), "MAX PAYLOAD"), "");
    EXPECT_EQ(under(row(3), "MAX PAYLOAD"), "907");
    EXPECT_EQ(under(row(3), "WEIGHT"), "");
    EXPECT_EQ(text_under(row(17), 9, name_at), "-");
    EXPECT_EQ(text_under(row(17), name_at, name_at + 15), "HIDDENONE");
    EXPECT_EQ(under(row(17), "UNIT COST"), "-1");
    EXPECT_EQ(text_under(row(18), 9, name_at), "18");
    EXPECT_EQ(under(row(18), "PROGRAM COST"), "255");
    EXPECT_EQ(under(row(18), "UNIT COST"), "");
    EXPECT_EQ(text_under(row(20), 9, name_at), "20");
    EXPECT_EQ(text_under(row(20), name_at, name_at + 15), "");
    EXPECT_EQ(under(row(20), "SAFETY"), "21");
    EXPECT_EQ(under(row(20), "MAX SAFETY"), "81");
    EXPECT_EQ(under(row(20), "PROGRAM COST"), "");
    EXPECT_EQ(text_under(row(41), 0, 9), "soviet");
    EXPECT_EQ(text_under(row(41), 9, name_at), "21");
    EXPECT_EQ(under(row(41), "SAFETY"), "-128");
}

// Edits one loaded file step by step into a second, so that each kind of difference gives its own
// output line. It also covers the three statuses: 0 for no difference, 1 for some, 2 for a file
// that cannot be read.
TEST(RastdatDiff, SaysWhatDiffersInWords)
{
    temp_dir dir;
    decode(variant("sound", 1));
    // Fixed values here and in the next line make the "9 -> 8" and "11 -> 15" below independent of
    // what the generator produced.
    sys[1].parms[2] = 9;
    store_figure(sys[24], layout_row(24), fig("UNIT COST"), 11);
    const auto a = encode();
    write_bytes(dir / "A", a);
    // Taken before the rename, because the report labels a record with the name it has in the
    // first file.
    const std::string second = name_of(1), soviet4 = name_of(24), renamed = name_of(2);
    store_figure(sys[24], layout_row(24), fig("UNIT COST"), 15);
    set_name(1, renamed);
    sys[1].parms[2] = 8;
    // Flipping a bit makes the byte differ whatever it held.
    a1[12] ^= 1;
    a1[13] ^= 1;
    a1[40] ^= 1;
    tail = {1, 2};
    write_bytes(dir / "B", encode());
    int status = -1;
    std::string err;
    const std::string out =
        run([&](auto& o, auto& e) { return cmd_diff(dir / "A", dir / "B", o, e); }, status, &err);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "");
    // The lines follow the file's layout, not the order of the edits above: header, records by
    // index, then the tail. Index 24 is Soviet 4, since the Soviet records start at 21.
    EXPECT_EQ(out, "header block: 3 bytes differ at 12, 13, 40\n"
                   "AMERICAN 2 " + second + ": name " + second + " -> " + renamed + "\n"
                   "AMERICAN 2 " + second + ": 1 parameter byte no figure shows: byte 2 9 -> 8\n"
                   "SOVIET 4 " + soviet4 + ": UNIT COST 11 -> 15\n"
                   "bytes after the trailer: 0 -> 2\n");

    EXPECT_EQ(run([&](auto& o, auto& e) { return cmd_diff(dir / "A", dir / "A", o, e); }, status), "");
    EXPECT_EQ(status, 0);
    // A damaged file and what the editor saves for it load the same.
    write_bytes(dir / "C", variant("boosters", 1));
    write_bytes(dir / "D", saved(variant("boosters", 1)));
    EXPECT_EQ(run([&](auto& o, auto& e) { return cmd_diff(dir / "C", dir / "D", o, e); }, status),
              "the files differ in their bytes but load the same (see rastdat check on each)\n");
    // Equal contents do not make the status 0 when the bytes differ.
    EXPECT_EQ(status, 1);
    run([&](auto& o, auto& e) { return cmd_diff(dir / "A", dir / "missing", o, e); }, status, &err);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "rastdat: " + (dir / "missing") + ": cannot read: No such file or directory\n");
}

TEST(RastdatCheck, VerdictOnEachVariant)
{
    temp_dir dir;
    struct row {
        std::string_view var;
        int status;
        std::vector<std::string> kinds;  // of the findings, in order
    };
    // A finding alone does not mean status 1: bytes after the trailer are reported, yet a save
    // keeps them. A kind is listed once per finding, so it can repeat.
    const row rows[] = {
        {"sound", 0, {}},
        {"trailing", 0, {"tail"}},
        {"empty", 0, {}},
        {"short", 0, {}},
        {"boosters", 1, {"boosters", "apollo"}},
        {"longname", 1, {"name_length", "name_length", "name_length"}},
        {"zeroname", 1, {"zero_in_name", "zero_in_name", "zero_in_name", "zero_in_name"}},
        {"truncated", 1, {"cut"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.var));
        write_bytes(dir / "F", variant(r.var, 1));
        int status = -1;
        const auto doc = nlohmann::json::parse(
            run([&](auto& o, auto& e) { return cmd_check(dir / "F", true, o, e); }, status));
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(doc["unchanged"], r.status == 0);
        std::vector<std::string> kinds;
        // Findings of kind first_byte are left out of the comparison, so the rows do not mention
        // them.
        for (const auto& f : doc["findings"])
            if (f["kind"] != "first_byte")
                kinds.push_back(f["kind"]);
        EXPECT_EQ(kinds, r.kinds);
        const std::string text = run([&](auto& o, auto& e) { return cmd_check(dir / "F", false, o, e); }, status);
        // rfind with position 0 matches only at the start, so the text has to open with the path
        // and the verdict.
        EXPECT_EQ(text.rfind(dir / "F" + (r.status ? ": a save would change it (" : ": loads and saves back unchanged"), 0), 0u)
            << text;
    }
}

TEST(RastdatCheck, WhereACutFileEnds)
{
    temp_dir dir;
    const auto full = variant("sound", 1);
    decode(full);
    const std::size_t american5 = testsupport::record_offset(4);
    struct row {
        std::size_t length;
        std::string says;
    };
    // The cuts fall three bytes into the record at index 4, ten bytes before the first Soviet
    // record, and one byte short of the end. The last lies in the trailer because this variant has
    // nothing after it.
    const row rows[] = {
        {american5 + 3, "the file ends inside american 5: from it on"},
        {testsupport::record_offset(21) - 10, "the file ends inside the middle block"},
        {full.size() - 1, "the file ends inside the trailer block"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.says);
        // Keeps the first r.length bytes, which must not exceed the size of the full file.
        write_bytes(dir / "F", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(r.length)));
        int status = -1;
        const std::string text = run([&](auto& o, auto& e) { return cmd_check(dir / "F", false, o, e); }, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(text.find(r.says), std::string::npos) << text;
    }
}

}  // namespace
