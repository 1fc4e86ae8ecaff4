// SPDX-License-Identifier: MIT
// The spreadsheet round trip through the real binary: an export saved again
// as LibreOffice Calc and Gnumeric save CSV (separators, line ends, number
// formats) imports to no change; names a spreadsheet would change travel in
// name_hex; a name a spreadsheet changed, or a cleared one, is refused or
// kept; numbers exactly integers are taken, fractions refused; export's
// format from -o; set's optional FILE, names in any case, show RECORD.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "datafile/format.h"
#include "tests/rastdat_run.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using namespace rastdat_run;

// A file whose names a spreadsheet would change: a number with a leading
// zero, one in E notation, a date, a percentage, a time, booleans, a
// formula, an empty name, and plain ones.
const std::vector<std::string> odd_names = {"0012", "1E3", "3/4", "5%", "12:30", "TRUE", "false", "=1+1", "", "A-B"};

// Builds the image by way of the program's global records: decode fills them, set_name changes
// some of them, and encode turns them back into bytes. A call therefore overwrites whatever an
// earlier decode left there. Equal calls give equal bytes, which the test of set relies on when it
// compares a file with a fresh odd_file().
std::vector<uint8_t> odd_file()
{
    decode(*rastgen::variant("sound", 2));
    for (std::size_t k = 0; k < odd_names.size(); ++k)
        set_name(static_cast<int>(k), odd_names[k]);
    set_name(12, "PLAINNAME");
    return encode();
}

using cells = std::vector<std::vector<std::string>>;

// Our CSV export's cells (it quotes nothing that these tests need).
cells parse(const std::string& csv)
{
    cells rows;
    std::istringstream in(csv);
    // getline gives no extra empty row for the line end that closes the text, so the rows are
    // exactly the lines.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> row;
        std::size_t at = 0;
        // Each comma ends a cell, and two commas side by side give an empty one: "a,,b" becomes
        // "a", "" and "b".
        for (std::size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
            row.push_back(line.substr(at, comma - at));
        // The rest after the last comma is a cell even when it is empty. Without this a record
        // with no name_hex would have 11 cells instead of 12, and the tests that index column 11
        // would read past the row.
        row.push_back(line.substr(at));
        rows.push_back(row);
    }
    return rows;
}

// How a spreadsheet saves a sheet as CSV: its separator and line end, a
// byte order mark or none, and how it writes a number cell.
struct spreadsheet {
    const char* what;
    std::string separator, line_end;
    bool bom;
    // Gets the exported digits of one figure and returns the cell text. saved_by never passes it
    // an empty string, so an implementation may use v[0] or v.back().
    std::function<std::string(const std::string&)> number;
};

// Joins the cells again without quoting, so a number format that writes a comma needs another
// separator; the German sheets pair ",00" with semicolons.
std::string saved_by(const spreadsheet& s, const cells& rows)
{
    // The three bytes are the UTF-8 byte order mark. It stands once, before the header's first
    // cell, so an importer that kept it would not find "side" at the start.
    std::string out = s.bom ? "\xef\xbb\xbf" : "";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::string v = rows[r][c];
            // Columns 3 to 10 are the eight figures, between the name in column 2 and name_hex in
            // column 11. The header row stays as it is, and so does an empty cell, which stands
            // for a figure the record's layout does not have and must not turn into ",00".
            const bool number = r > 0 && c >= 3 && c < 11 && !v.empty();
            // The separator goes before every cell but the first, so no line ends in a stray one.
            out += (c ? s.separator : "") + (number ? s.number(v) : v);
        }
        out += s.line_end;
    }
    return out;
}

// The number format of a sheet that writes the figures back as they were exported.
std::string same(const std::string& v) { return v; }

// One export is saved in each of the styles and imported over the same RAST.DAT. Since no import
// may change the file, every round starts from the same bytes, and a round that did change it
// would also upset the ones after it.
TEST(RastdatSheet, AnExportSavedBySpreadsheetsImportsToNoChange)
{
    // The last format moves the point before the final digit and multiplies by ten: 15 becomes
    // 1.5E+01, 1250 becomes 125.0E+01 and 5 becomes .5E+01. Every digit is still written, so the
    // value is exact and must be taken.
    const spreadsheet sheets[] = {
        {"LibreOffice, English", ",", "\n", false, same},
        {"LibreOffice, German: semicolons", ";", "\n", false, same},
        {"LibreOffice, German, cells as 0.00", ";", "\n", false, [](const std::string& v) { return v + ",00"; }},
        {"LibreOffice, tabs", "\t", "\n", false, same},
        {"Gnumeric, CRLF and a byte order mark", ",", "\r\n", true, same},
        {"Gnumeric, cells as 0.00", ",", "\n", false, [](const std::string& v) { return v + ".00"; }},
        {"cells with a plus sign", ",", "\n", false, [](const std::string& v) { return v[0] == '-' ? v : "+" + v; }},
        {"cells in E notation", ",", "\n", false,
         [](const std::string& v) { return v == "0" ? v : v.substr(0, v.size() - 1) + "." + v.back() + "E+01"; }},
    };
    temp_dir dir;
    const auto file = odd_file();
    write_bytes(dir / "RAST.DAT", file);
    const auto exported = rastdat(dir, {"export", "--format", "csv"});
    ASSERT_EQ(exported.status, 0);
    const cells rows = parse(exported.out);
    // Every odd name is only in hex, marked to stay text.
    for (std::size_t k = 0; k < odd_names.size(); ++k) {
        SCOPED_TRACE(odd_names[k]);
        // The name column is empty because a plain cell would come back altered, for example 0012
        // as 12. The empty name is marked in name_hex too, which tells it from a cell that
        // somebody cleared.
        EXPECT_EQ(rows[k + 1][2], "");
        EXPECT_EQ(rows[k + 1][11].substr(0, 1), "x");
    }
    EXPECT_EQ(rows[13][2], "PLAINNAME");
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.what);
        write_text(dir / "sheet.csv", saved_by(s, rows));
        const auto res = rastdat(dir, {"import", "sheet.csv"});
        EXPECT_EQ(res.status, 0) << res.err;
        // Status 0 alone would also allow notes about kept names; the empty stderr shows that the
        // import found nothing to remark on.
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(read_bytes(dir / "RAST.DAT"), file);
        EXPECT_FALSE(std::filesystem::exists(dir / "RAST.DAT.bak")) << "no change, no write";
    }
}

// What spreadsheets and people do to the name cells of an export.
TEST(RastdatSheet, NamesChangedClearedOrDroppedAreRefusedOrKept)
{
    struct row {
        const char* what;
        std::function<void(cells&)> edit;  // row k + 1 is the record odd_names[k] names
        int status;
        std::string err;                   // the whole of stderr
        // Record index and the name expected after the import. Refused rows may leave this empty,
        // as the whole file is compared for them anyway.
        std::vector<std::pair<int, std::string>> names;  // after
    };
    // Types a name into record k's name cell and clears name_hex, so that the import has only the
    // name column to go by. The values are captured by copy because the edit runs later, when the
    // table is worked through.
    auto name_cell = [](int k, const std::string& v) { return [k, v](cells& c) { c[k + 1][2] = v; c[k + 1][11] = ""; }; };
    const row rows[] = {
        {"0012 came back as 12", name_cell(0, "12"), 2,
         "rastdat: sheet.csv: line 2, column 3 (name): american 1: name \"12\": letters A to Z only\n", {{0, "0012"}}},
        {"1E3 came back as 1000", name_cell(1, "1000"), 2,
         "rastdat: sheet.csv: line 3, column 3 (name): american 2: name \"1000\": letters A to Z only\n", {{1, "1E3"}}},
        {"3/4 came back as a date", name_cell(2, "2026-03-04"), 2,
         "rastdat: sheet.csv: line 4, column 3 (name): american 3: name \"2026-03-04\": letters A to Z only\n", {}},
        {"5% came back as 0.05", name_cell(3, "0.05"), 2,
         "rastdat: sheet.csv: line 5, column 3 (name): american 4: name \"0.05\": letters A to Z only\n", {}},
        {"a name typed in lower case", name_cell(12, "newname"), 0, "", {{12, "NEWNAME"}}},
        {"a name too long", name_cell(12, "ABCDEFGHIJKLMNO"), 2,
         "rastdat: sheet.csv: line 14, column 3 (name): american 13: name \"ABCDEFGHIJKLMNO\": longer than 14 letters\n",
         {{12, "PLAINNAME"}}},
        {"a name cell cleared", name_cell(12, ""), 0,
         "rastdat: note: sheet.csv: line 14, column 3 (name): american 13: empty, and no name_hex; the name PLAINNAME "
         "is kept\n",
         {{12, "PLAINNAME"}}},
        {"name_hex cells cleared", [](cells& c) { c[1][11] = ""; c[9][11] = ""; }, 0,
         "rastdat: note: sheet.csv: line 2, column 3 (name): american 1: empty, and no name_hex; the name 0012 is "
         "kept\n",
         {{0, "0012"}, {8, ""}}},
        {"the name_hex column dropped", [](cells& c) { for (auto& r : c) r.pop_back(); }, 0, "",
         {{0, "0012"}, {7, "=1+1"}, {12, "PLAINNAME"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row gets its own directory, because some of the imports succeed and change
        // RAST.DAT.
        temp_dir dir;
        const auto file = odd_file();
        write_bytes(dir / "RAST.DAT", file);
        cells c = parse(rastdat(dir, {"export", "--format", "csv"}).out);
        r.edit(c);
        write_text(dir / "sheet.csv", saved_by({"", ",", "\n", false, same}, c));
        const auto res = rastdat(dir, {"import", "sheet.csv"});
        EXPECT_EQ(res.status, r.status);
        // This row is found by its text, so the two strings must stay the same. Its err field is
        // not used; the notes are counted instead.
        if (std::string(r.what) == "the name_hex column dropped") {
            // One note for each name the export wrote only in hex.
            EXPECT_EQ(std::count(res.err.begin(), res.err.end(), '\n'), static_cast<long>(odd_names.size()) - 1)
                << res.err;
        } else {
            EXPECT_EQ(res.err, r.err);
        }
        // name_of reads the global records, so they are loaded from the file the import left
        // behind.
        decode(read_bytes(dir / "RAST.DAT"));
        for (const auto& [k, name] : r.names)
            EXPECT_EQ(name_of(k), name) << k;
        // A refused sheet must change nothing at all, not just leave the listed names alone: one
        // bad line stops the whole import.
        if (r.status != 0) {
            EXPECT_EQ(read_bytes(dir / "RAST.DAT"), file);
        }
    }
}

// Puts one spelling at a time into american 1's UNIT COST and checks what is stored. The second
// half does the same with numbers in JSON.
TEST(RastdatSheet, NumbersThatAreExactlyIntegersAreTakenFractionsRefused)
{
    struct row {
        const char* cell;
        const char* separator;
        int status;
        // A part of the message, not the whole. An empty string is found in any text, so the rows
        // that are taken are judged by their status and the stored value.
        std::string says;  // in stderr
        // The figure stored afterwards. It starts as 28, so 28 means that the cell was refused and
        // the file kept.
        int32_t unit_cost;
    };
    // Two rules decide the harder rows. In a sheet with semicolons or tabs, one point or comma
    // followed by exactly three digits is ambiguous: "1.000" is refused there, while "1.00",
    // "1.000E1" and "1.000" between commas are taken. In E notation the digits must reach the
    // units: 2.9E+01 is 29, but 3E+01 shows only the tens of what may have been 28, and 5,96E+03
    // stops at the tens too.
    const row rows[] = {
        {"15.00", ",", 0, "", 15},          {"+15", ",", 0, "", 15},
        {"1.5E+01", ",", 0, "", 15},        {"150E-1", ",", 0, "", 15},
        {" 15 ", ",", 0, "", 15},           {"15,00", ";", 0, "", 15},
        {"-1.2e1", ",", 0, "", -12},
        {"15.5", ",", 2, "line 2, column 5 (UNIT COST): american 1: \"15.5\" is a fraction, not an integer", 28},
        {"1.55E+01", ",", 2, "\"1.55E+01\" is a fraction, not an integer", 28},
        {"15,5", ";", 2, "\"15,5\" is a fraction, not an integer", 28},
        {"1e400", ",", 2, "\"1e400\" is far outside every figure's range", 28},
        // A dot or a comma with three digits after it, where a locale may
        // group thousands so: refused, not read as 1.
        {"1.000", ";", 2,
         "\"1.000\": its . may be a decimal point or stand between thousands; write the integer without it", 28},
        {"1,000", "\t", 2,
         "\"1,000\": its , may be a decimal point or stand between thousands; write the integer without it", 28},
        {"18.853", ";", 2, "\"18.853\": its . may be a decimal point or stand between thousands", 28},
        {"1.000", ",", 0, "", 1},
        {"1.00", ";", 0, "", 1},
        {"1.000E1", "\t", 0, "", 10},
        {"15 units", ",", 2, "\"15 units\" is not an integer", 28},
        // E notation whose digits stop before the units: a spreadsheet
        // wrote the cell as shown, rounded.
        {"2.9E+01", ",", 0, "", 29},
        {"2,9E+01", ";", 0, "", 29},
        {"3E+01", ",", 2,
         "line 2, column 5 (UNIT COST): american 1: \"3E+01\": rounded: the spreadsheet wrote it as shown; format the "
         "column as a number",
         28},
        {"1.2E+02", ",", 2, "\"1.2E+02\": rounded: the spreadsheet wrote it as shown", 28},
        {"5,96E+03", ";", 2, "\"5,96E+03\": rounded: the spreadsheet wrote it as shown", 28},
        {"6E+03", ";", 2, "\"6E+03\": rounded: the spreadsheet wrote it as shown", 28},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cell);
        temp_dir dir;
        decode(*rastgen::variant("sound", 1));
        // A known start value that differs from every value the accepted rows store, so that a
        // refused cell can be told from a stored one.
        store_figure(sys[0], 0, *figure_by_label("UNIT COST"), 28);
        write_bytes(dir / "RAST.DAT", encode());
        cells c = parse(rastdat(dir, {"export", "--format", "csv"}).out);
        // Row 1 is american 1, and index 4 is the column the messages count as column 5.
        c[1][4] = r.cell;
        std::string text;
        for (const auto& row : c) {
            // The other cells are joined as exported. The cell under test is not quoted, so its
            // text must not contain the row's separator: "15,00" goes with a semicolon and "1,000"
            // with a tab.
            for (std::size_t k = 0; k < row.size(); ++k)
                text += (k ? r.separator : "") + row[k];
            text += "\n";
        }
        write_text(dir / "sheet.csv", text);
        const auto res = rastdat(dir, {"import", "sheet.csv"});
        EXPECT_EQ(res.status, r.status) << res.err;
        EXPECT_NE(res.err.find(r.says), std::string::npos) << res.err;
        decode(read_bytes(dir / "RAST.DAT"));
        EXPECT_EQ(read_figure(sys[0], 0, *figure_by_label("UNIT COST")), r.unit_cost);
    }
    // JSON's 6.0 is 6; 6.5 is refused with its value.
    temp_dir dir;
    decode(*rastgen::variant("sound", 1));
    write_bytes(dir / "RAST.DAT", encode());
    // Without --format and -o the export is JSON on standard output.
    std::string j = rastdat(dir, {"export"}).out;
    // The first match belongs to records[0], american 1. The text from here up to the next comma
    // is replaced; the comma itself stays, as j.substr(end) starts with it.
    const auto at = j.find("\"SAFETY\": ");
    const auto end = j.find(',', at);
    write_text(dir / "a.json", j.substr(0, at) + "\"SAFETY\": 6.0" + j.substr(end));
    write_text(dir / "b.json", j.substr(0, at) + "\"SAFETY\": 6.5" + j.substr(end));
    EXPECT_EQ(rastdat(dir, {"import", "a.json"}).status, 0);
    decode(read_bytes(dir / "RAST.DAT"));
    EXPECT_EQ(read_figure(sys[0], 0, *figure_by_label("SAFETY")), 6);
    // The file now holds 6 from a.json; b.json must be refused as a whole.
    const auto res = rastdat(dir, {"import", "b.json"});
    EXPECT_EQ(res.status, 2);
    EXPECT_NE(res.err.find("records[0] (american 1): SAFETY: 6.5 is a fraction, not an integer"), std::string::npos)
        << res.err;
    // E notation in JSON the same way: every digit, or refused.
    const auto weight = [&](const std::string& v) {
        const auto w = j.find("\"WEIGHT\": ");
        write_text(dir / "w.json", j.substr(0, w) + "\"WEIGHT\": " + v + j.substr(j.find(',', w)));
        return rastdat(dir, {"import", "w.json"});
    };
    // Four decimals and an exponent of 4 reach the units: 17069. In 1.71e4 below, the digits stop
    // at the hundreds of 17100, so it counts as rounded.
    EXPECT_EQ(weight("1.7069E+04").status, 0);
    decode(read_bytes(dir / "RAST.DAT"));
    EXPECT_EQ(read_figure(sys[0], 0, *figure_by_label("WEIGHT")), 17069);
    const auto rounded = weight("1.71e4");
    EXPECT_EQ(rounded.status, 2);
    EXPECT_EQ(rounded.err, "rastdat: w.json: line 19: records[0]: WEIGHT: 1.71e4: rounded: not every digit of the "
                           "integer is written\n");
    // The refused import leaves the weight that the one before it stored.
    decode(read_bytes(dir / "RAST.DAT"));
    EXPECT_EQ(read_figure(sys[0], 0, *figure_by_label("WEIGHT")), 17069);
}

TEST(RastdatSheet, AHeaderThatNamesNoSeparatorSaysWhatWasExpected)
{
    temp_dir dir;
    write_bytes(dir / "RAST.DAT", odd_file());
    write_text(dir / "sheet.csv", "side|position|name\n");
    const auto res = rastdat(dir, {"import", "sheet.csv"});
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.err, "rastdat: sheet.csv: line 1: \"side|position|name\": the header row starts with side, then a "
                       "comma, a semicolon or a tab\n");
}

// An explicit --format decides where the name says nothing, as with all.txt. A name ending in csv,
// in either case, selects CSV by itself, and a --format that contradicts it is refused rather than
// obeyed.
TEST(RastdatSheet, ExportTakesItsFormatFromTheOutputsName)
{
    struct row {
        // The output's name must come last, since the checks below take it from args.back().
        std::vector<std::string> args;
        int status;
        const char* starts;  // the output's start, or the message
    };
    const row rows[] = {
        {{"export", "-o", "costs.csv"}, 0, "side,position,name,"},
        {{"export", "-o", "COSTS.CSV"}, 0, "side,position,name,"},
        {{"export", "-o", "all.json"}, 0, "{"},
        {{"export", "-o", "all.txt"}, 0, "{"},
        {{"export", "--format", "csv", "-o", "all.txt"}, 0, "side,"},
        {{"export", "--format", "csv", "-o", "costs.csv"}, 0, "side,"},
        {{"export", "--format", "json", "-o", "costs.csv"}, 2,
         "rastdat: costs.csv: --format json but the name says csv; make them agree\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args.back() + " " + std::to_string(r.args.size()));
        temp_dir dir;
        write_bytes(dir / "RAST.DAT", odd_file());
        const auto res = rastdat(dir, r.args);
        EXPECT_EQ(res.status, r.status);
        if (r.status == 0) {
            // rfind with position 0 can match only at the very start, so 0 means "starts with".
            EXPECT_EQ(read_text(dir / r.args.back()).rfind(r.starts, 0), 0u);
        } else {
            EXPECT_EQ(res.err, r.starts);
            // The conflict is found before anything is written, so not even an empty output may
            // appear.
            EXPECT_FALSE(std::filesystem::exists(dir / r.args.back()));
        }
    }
}

TEST(RastdatSheet, SetsOptionalFileNamesInAnyCaseAndShowOfOneRecord)
{
    struct row {
        std::vector<std::string> args;
        int status;
        const char* file;   // the file changed
        // Index into sys, counted from 0: american:2 is 1 and PLAINNAME is 12. The show rows have
        // -1, which skips the checks of the files.
        int index;          // its record whose SAFETY is then 3
        std::string out;    // standard output's start (show)
    };
    const row rows[] = {
        {{"set", "american:2", "SAFETY=3"}, 0, "RAST.DAT", 1, ""},
        {{"set", "OTHER.DAT", "american:2", "SAFETY=3"}, 0, "OTHER.DAT", 1, ""},
        {{"set", "plainname", "SAFETY=3"}, 0, "RAST.DAT", 12, ""},
        {{"set", "OTHER.DAT", "PlainName", "SAFETY=3"}, 0, "OTHER.DAT", 12, ""},
        {{"set", "AMERICAN:3", "SAFETY=3"}, 0, "RAST.DAT", 2, ""},
        {{"show", "plainname"}, 0, "", -1, "american 13: PLAINNAME\n  PROGRAM COST  "},
        {{"show", "OTHER.DAT", "soviet:21"}, 0, "", -1, "soviet 21: "},
        {{"show", "OTHER.DAT"}, 0, "", -1, "                            PROGRAM UNIT  R&D"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args[1]);
        temp_dir dir;
        write_bytes(dir / "RAST.DAT", odd_file());
        write_bytes(dir / "OTHER.DAT", odd_file());
        const auto res = rastdat(dir, r.args);
        EXPECT_EQ(res.status, r.status) << res.err;
        EXPECT_EQ(res.out.rfind(r.out, 0), 0u) << res.out;
        if (r.index >= 0) {
            // The figure is read before the comparison with odd_file() below, because that call
            // loads the global records anew and would wipe out what was decoded here.
            decode(read_bytes(dir / r.file));
            EXPECT_EQ(read_figure(sys[static_cast<std::size_t>(r.index)], layout_row(static_cast<int16_t>(r.index)),
                                  *figure_by_label("SAFETY")),
                      3);
            const std::string other = std::string(r.file) == "RAST.DAT" ? "OTHER.DAT" : "RAST.DAT";
            EXPECT_EQ(read_bytes(dir / other), odd_file()) << "only " << r.file << " changes";
        }
    }
    temp_dir dir;
    write_bytes(dir / "RAST.DAT", odd_file());
    // The widest table: names of 14 letters, every figure at its most
    // negative; it still fits 80 columns.
    const std::string most = "-32768", least = "-128";
    // american:1 has WEIGHT as its last figure and american:4 has MAX PAYLOAD, so both kinds of
    // table row are filled. Where MAX PAYLOAD shares its high byte with R&D COST, the two values
    // agree: -32768 is 0x8000, and its high byte 0x80 read alone is -128.
    for (const auto& [record, two_bytes] : {std::pair<std::string, std::string>{"american:1", "WEIGHT"},
                                            {"american:4", "MAX PAYLOAD"}}) {
        const auto set = rastdat(dir, {"set", record, "name=ABCDEFGHIJKLMN", "PROGRAM COST=" + most,
                                       "UNIT COST=" + least, "R&D COST=" + least, "SAFETY=" + least,
                                       "MAX R&D=" + least, "MAX SAFETY=" + least, two_bytes + "=" + most});
        ASSERT_EQ(set.status, 0) << set.err;
    }
    const auto widest = rastdat(dir, {"show"});
    EXPECT_EQ(widest.status, 0);
    EXPECT_NE(widest.out.find("ABCDEFGHIJKLMN  -32768 -128 -128   -128 -128   -128 -32768\n"), std::string::npos)
        << widest.out;
    // The limit is checked on every line, headings included, and without the line end, which
    // getline removes.
    std::istringstream lines(widest.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
    // A lone argument may be a file or a record. OTHER.DAT was taken as a file above; nosuch is
    // looked up as a name in RAST.DAT, as the message shows.
    const auto res = rastdat(dir, {"show", "nosuch"});
    EXPECT_EQ(res.status, 2);
    EXPECT_EQ(res.err, "rastdat: RAST.DAT: record \"nosuch\": no record has that name (name a record as american:N or "
                       "soviet:N)\n");
}

}  // namespace
