// SPDX-License-Identifier: MIT
// What rastdat's imports refuse, in process: each JSON and CSV error names
// its line, column, record and member, and leaves the records as loaded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rastdat/csv_export.h"
#include "rastdat/csv_import.h"
#include "rastdat/json_export.h"
#include "rastdat/json_import.h"
#include "rastdat/text.h"

#include "tests/rastdat_support.h"

namespace {

using namespace rastdat;
using namespace rastdat_tests;

// Errors in JSON that parses: each names the line, the record and the
// member, and nothing is stored.
TEST(RastdatImport, JsonErrorsNameLineRecordAndMember)
{
    // decode fills the shared records that export_json, shown and the imports work on, so it has
    // to come before the two lines below.
    decode(variant("sound", 2));
    const std::string good = export_json();
    // The state that each refused import has to leave behind.
    const auto before = shown();
    // edit changes a parsed copy of the good export. message is only a part of the expected text,
    // so a row can leave out the line number or the record.
    struct row {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> edit;
        std::string message;
    };
    using oj = nlohmann::ordered_json;
    const row rows[] = {
        {"one byte too large", [](oj& d) { d["records"][0]["UNIT COST"] = 128; },
         "line 14: records[0] (american 1): UNIT COST: 128 does not fit (-128..127, one byte, signed)"},
        {"two bytes too small", [](oj& d) { d["records"][0]["WEIGHT"] = -32769; },
         "WEIGHT: -32769 does not fit (-32768..32767, two bytes, signed)"},
        {"row 18 program cost negative", [](oj& d) { d["records"][18]["PROGRAM COST"] = -1; },
         "records[18] (american 18): PROGRAM COST: -1 does not fit (0..255, one byte, unsigned)"},
        {"huge", [](oj& d) { d["records"][1]["SAFETY"] = 18446744073709551615ull; },
         "records[1] (american 2): SAFETY: 18446744073709551615 is far outside"},
        {"fraction", [](oj& d) { d["records"][2]["SAFETY"] = 4.5; }, "SAFETY: 4.5 is a fraction, not an integer"},
        {"string figure", [](oj& d) { d["records"][2]["SAFETY"] = "4"; }, "SAFETY: a string where an integer belongs"},
        {"typo in a figure", [](oj& d) { d["records"][4]["SAFTEY"] = 4; },
         "records[4] (american 5): unknown member \"SAFTEY\""},
        {"figure the row has not", [](oj& d) { d["records"][20]["WEIGHT"] = 4; },
         "records[20] (american 20): WEIGHT: this record has no WEIGHT"},
        {"unknown top member", [](oj& d) { d["comment"] = "x"; }, "unknown member \"comment\""},
        {"wrong format", [](oj& d) { d["format"] = "other"; }, "format: not \"rastdat\""},
        {"wrong version", [](oj& d) { d["version"] = 2; }, "version: not 1"},
        {"record missing", [](oj& d) { d["records"].erase(5); }, "records: american 6 missing"},
        {"record twice", [](oj& d) { d["records"][6]["position"] = 6; },
         "records[6] (american 6): american 6 is also records[5] (american 6)"},
        {"no such position", [](oj& d) { d["records"][6]["position"] = 21; },
         "records[6]: position: american has no position 21"},
        {"soviet null", [](oj& d) { d["records"][30]["position"] = nullptr; }, "null, but every soviet record"},
        {"bad side", [](oj& d) { d["records"][3]["side"] = "lunar"; }, "side: \"lunar\" is neither"},
        {"bad hex block", [](oj& d) { d["header"] = "zz"; }, "header: not hex"},
        {"short block", [](oj& d) { d["middle"] = "00"; }, "middle: 1 bytes, not 233"},
        {"odd tail", [](oj& d) { d["tail"] = "abc"; }, "tail: not hex"},
        {"bytes over a figure", [](oj& d) {
             std::string b = d["records"][0]["bytes"];
             // bytes holds two characters for each byte, so byte 12 starts at character 24. The
             // string keeps its 66 characters, so the length check passes and the clash with the
             // figure is what gets refused.
             b.replace(24, 2, "00");  // byte 12: UNIT COST
             d["records"][0]["bytes"] = b;
         }, "bytes: byte 12 is given by a figure; write \"..\" there"},
        {"bytes too short", [](oj& d) { d["records"][0]["bytes"] = "...."; }, "bytes: 4 characters, not 66"},
        {"bad hex in bytes", [](oj& d) {
             std::string b = d["records"][0]["bytes"];
             // Characters 2 and 3 are byte 1; the length again stays right, so only the "g" is
             // wrong.
             b.replace(2, 2, "g0");
             d["records"][0]["bytes"] = b;
         }, "bytes: byte 1 \"g0\" is not hex"},
        {"name too long", [](oj& d) { d["records"][0]["name"] = "ABCDEFGHIJKLMNO"; },
         "name: \"ABCDEFGHIJKLMNO\" is longer than 14 characters"},
        {"control byte in name", [](oj& d) { d["records"][0]["name"] = "A\x1b"; },
         "name: \"A\\x1b\" holds bytes that are not printable ASCII; give them as name_hex"},
        {"zero in name_hex", [](oj& d) {
             // name has to go first, or the import would refuse the pair, as the row after this
             // one shows.
             d["records"][0].erase("name");
             // 41 is the letter A and 00 the zero byte that is refused.
             d["records"][0]["name_hex"] = "4100";
         }, "name_hex: a zero byte cannot stand in a name"},
        {"name and name_hex", [](oj& d) { d["records"][0]["name_hex"] = "41"; }, "give either name or name_hex"},
        {"records not an array", [](oj& d) { d["records"] = 3; }, "records: a number where an array belongs"},
        {"record not an object", [](oj& d) { d["records"][2] = "x"; }, "records[2]: a string where a record object"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Parsed anew for each row, so that one row's edit does not carry over into the next.
        auto doc = oj::parse(good);
        r.edit(doc);
        // Reloaded for each row, so that an import that wrongly stored something fails its own row
        // and not the later ones too.
        decode(variant("sound", 2));
        const std::string why = refusal([&] { import_json(doc.dump(2)); });
        EXPECT_NE(why.find(r.message), std::string::npos) << why;
        // The message has to begin with "line ", also in the rows whose expected text names no
        // line.
        EXPECT_EQ(why.rfind("line ", 0), 0u) << why;
        EXPECT_EQ(shown(), before);
    }
}

// Text that cannot be parsed, or whose outer form is wrong. No records are loaded first, because
// only the message is checked here.
TEST(RastdatImport, JsonSyntaxErrorsGiveLineAndColumn)
{
    struct row {
        const char* what;
        std::string text;
        std::string message;
    };
    const row rows[] = {
        {"not JSON", "{\n  \"format\": tru\n}", "line 2, column 15: syntax error while parsing value - invalid literal"},
        {"cut short", "{\n  \"records\": [\n", "line 2, column 14: syntax error while parsing value - unexpected end of input"},
        {"member twice", "{\n\"format\": \"rastdat\",\n\"format\": \"rastdat\"}", "line 3: member \"format\" given twice"},
        {"not an object", "[1]", "line 1: an array where the export's object belongs"},
        {"invalid UTF-8", "{\"format\": \"\xff\"}", "line 1, column 13: syntax error"},
        {"nested deep", std::string(50, '[') + std::string(50, ']'), "nested deeper"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string why = refusal([&] { import_json(r.text); });
        EXPECT_NE(why.find(r.message), std::string::npos) << why;
        // The cast matters where char is signed: a byte from 0x80 up would be negative and fail,
        // though only those below 0x20 are refused here. A line feed is one of these, so the
        // message is also a single line.
        for (const char c : why)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control byte in a message";
    }
}

// Each row is a complete CSV text, most of them the good export with one line exchanged. As with
// JSON, a refused import has to leave the records as they were.
TEST(RastdatImport, CsvErrorsGiveLineAndColumn)
{
    decode(variant("sound", 2));
    const std::string good = export_csv();
    const auto before = shown();
    // Line n of the export (1 is the header).
    auto with_line = [&](int n, const std::string& text) {
        // getline takes off the line feed but leaves the carriage return in l. The new text
        // therefore gets its own "\r", and both kinds of line get "\n" back. Only line n changes,
        // so later rows keep their numbers.
        std::istringstream in(good);
        std::string out, l;
        for (int k = 1; std::getline(in, l); ++k)
            out += (k == n ? text + "\r" : l) + "\n";
        return out;
    };
    struct row {
        const char* what;
        std::string text;
        std::string message;
    };
    const row rows[] = {
        {"value too large", with_line(2, "american,1,GEODOLISPA,234,200,23,51,8,84,18853,,"),
         "line 2, column 5 (UNIT COST): american 1: 200 does not fit (-128..127, one byte, signed)"},
        {"not a number", with_line(3, "american,2,X,1x,1,1,1,1,1,1,,"),
         "line 3, column 4 (PROGRAM COST): american 2: \"1x\" is not an integer"},
        {"figure the row has not", with_line(3, "american,2,X,1,1,1,1,1,1,1,5,"),
         "line 3, column 11 (MAX PAYLOAD): american 2: this record has no MAX PAYLOAD; leave the cell empty"},
        {"empty figure", with_line(3, "american,2,X,,1,1,1,1,1,1,,"), "line 3, column 4 (PROGRAM COST): american 2: \"\" is not an integer"},
        {"wrong columns", with_line(4, "american,3,X,1"), "line 4: 4 columns, not 12"},
        {"wrong header", with_line(1, "side,position,name,PROGRAM COST,UNIT,R&D COST,SAFETY,MAX R&D,MAX SAFETY,WEIGHT,MAX PAYLOAD,name_hex"),
         "line 1, column 5: \"UNIT\" where the header has \"UNIT COST\""},
        {"bad quote", with_line(5, "american,4,\"AB\"C,1,1,1,1,1,1,,1,"), "line 5, column 16: error parsing data"},
        {"unclosed quote", good + "american,1,\"AB\r\n", "a quoted field is not closed"},
        {"record twice", with_line(5, "american,1,X,1,1,1,1,1,1,1,,"), "line 5: american 1 is also on line 2"},
        {"record missing", with_line(43, ""), "no row for soviet 21"},
        {"bad position", with_line(5, "american,x,X,1,1,1,1,1,1,,1,"), "line 5, column 2 (position): american has no position \"x\""},
        {"bad name_hex", with_line(5, "american,4,,1,1,1,1,1,1,,1,zz"), "line 5, column 12 (name_hex): american 4: \"zz\" is not hex"},
        {"empty input", "", "line 1: no header row"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A failed EXPECT does not end the loop, so each row starts from freshly loaded records.
        decode(variant("sound", 2));
        const std::string why = refusal([&] { import_csv(r.text); });
        EXPECT_NE(why.find(r.message), std::string::npos) << why;
        // A fault far down the text, such as the missing soviet 21, must not leave the rows before
        // it stored.
        EXPECT_EQ(shown(), before);
    }
}

}  // namespace
