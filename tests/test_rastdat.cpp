// SPDX-License-Identifier: MIT
// rastdat in process: export and import round trips over the generator's
// variants, the shared-byte rule, the import checks, and what show, diff
// and check say about small fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/commands.h"
#include "rastdat/csv_format.h"
#include "rastdat/json_format.h"
#include "rastdat/text.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using namespace rastdat;
using testsupport::name_of;
using testsupport::read_bytes;
using testsupport::set_name;
using testsupport::temp_dir;
using testsupport::write_bytes;

// The generator's result is dereferenced without a test, so v has to be a variant name the
// generator knows. The same name and seed are passed again wherever a test needs the same file a
// second time.
std::vector<uint8_t> variant(std::string_view v, uint64_t seed) { return *rastgen::variant(v, seed); }

// The bytes the editor saves for a file: load, then save.
std::vector<uint8_t> saved(const std::vector<uint8_t>& file)
{
    // decode() fills the global state (sys, a1, tail and the rest) and encode() reads it back, so
    // calling this replaces whatever file was loaded. A test that goes on to use the loaded
    // records has to decode again afterwards.
    decode(file);
    return encode();
}

// Every record's name and figures, as the edit screen shows them.
struct shown_record {
    std::string name;
    // Figures the record's layout row lacks leave no gap here, so an index means the same figure
    // only between rows with the same figures.
    std::vector<int32_t> values;
    // Compares name and values member by member, which lets one EXPECT_EQ compare two whole record
    // lists.
    bool operator==(const shown_record&) const = default;
};

// Reads the records out of the global state into copies, so a list taken before an import or a
// reload stays as it was and can be compared with a later one. Going through read_figure()
// compares figures as signed or unsigned numbers, not raw bytes; parameter bytes that no figure
// shows are not covered.
std::vector<shown_record> shown()
{
    std::vector<shown_record> v;
    for (int16_t i = 0; i < 42; ++i) {
        shown_record r{name_of(i), {}};
        for (const auto& f : figures)
            if (has_figure(layout_row(i), f))
                r.values.push_back(read_figure(sys[static_cast<std::size_t>(i)], layout_row(i), f));
        v.push_back(r);
    }
    return v;
}

// The pointer is dereferenced without a test, so the label must match an entry of the figures
// table exactly.
const figure& fig(std::string_view label) { return *figure_by_label(label); }

// The bases an import is applied onto: another sound file, a damaged one
// and an empty one.
std::vector<std::pair<std::string, std::vector<uint8_t>>> bases()
{
    // The string is a label for SCOPED_TRACE, and the bytes go to decode(). Different starting
    // states expose an import that leaves something out: the left-out part would keep the base's
    // value and no longer match the exported file.
    return {{"sound 99", variant("sound", 99)}, {"boosters 7", variant("boosters", 7)}, {"empty file", {}}};
}

// The comparison is on the encoded bytes, so it covers the header, middle and tail blocks and the
// unshown parameter bytes as well as the figures. The expected value is saved(x) and not x,
// because a damaged variant is not saved back byte for byte.
TEST(RastdatRoundTrip, JsonExportImportedOntoAnyBaseIsWhatTheEditorSaves)
{
    for (auto var : rastgen::variant_names()) {
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            const auto x = variant(var, seed);
            const auto want = saved(x);
            // saved() worked through the same globals as export_json() does, so x is loaded afresh
            // before it is exported.
            decode(x);
            const std::string json = export_json();
            for (const auto& [what, base] : bases()) {
                SCOPED_TRACE(std::string(var) + " seed " + std::to_string(seed) + " onto " + what);
                // Reloaded for each base, since the previous pass left the imported records in the
                // globals.
                decode(base);
                ASSERT_NO_THROW(import_json(json));
                EXPECT_EQ(encode(), want);
            }
        }
    }
}

// Compares records and not encoded bytes: a CSV row has side, position, name, eight figures and
// name_hex, and no place for the blocks or for parameter bytes without a figure. Those stay as the
// base had them.
TEST(RastdatRoundTrip, CsvExportImportedGivesTheSameRecords)
{
    for (auto var : rastgen::variant_names()) {
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            decode(variant(var, seed));
            const auto want = shown();
            const std::string csv = export_csv();
            for (const auto& [what, base] : bases()) {
                SCOPED_TRACE(std::string(var) + " seed " + std::to_string(seed) + " onto " + what);
                decode(base);
                ASSERT_NO_THROW(import_csv(csv));
                EXPECT_EQ(shown(), want);
                // and through a save and a load
                decode(encode());
                // The second comparison shows that the imported records also survive encoding, not
                // just that the globals look right after the import.
                EXPECT_EQ(shown(), want);
            }
        }
    }
}

// Names that are no printable text, or that a spreadsheet would take for a
// formula, travel in hex and come back exactly.
TEST(RastdatRoundTrip, OddNamesInHex)
{
    // Two entries mark the limits: the first has control bytes, and FOURTEENLETTER has exactly 14
    // letters, the longest name the import accepts. The \xff\xfe entry is built with an explicit
    // length of 2.
    const std::vector<std::string> names = {"\x01\x1b[2J", "=SUM(A1)", "-5", "back\\slash", "A \"Q\" B, C", " PAD ",
                                            std::string("\xff\xfe", 2), "FOURTEENLETTER"};
    decode(variant("sound", 3));
    for (std::size_t k = 0; k < names.size(); ++k)
        set_name(static_cast<int>(k), names[k]);
    const auto want = shown();
    const std::string json = export_json(), csv = export_csv();
    const auto doc = nlohmann::json::parse(json);
    // The five bytes 01 1b 5b 32 4a in hex, two digits each. JSON gives a record either name or
    // name_hex, so name must be absent here.
    EXPECT_EQ(doc["records"][0]["name_hex"], "011b5b324a");
    EXPECT_FALSE(doc["records"][0].contains("name"));
    // JSON has no formula problem, so a printable name stays readable there, while the same name
    // goes in hex in the CSV checked next.
    EXPECT_EQ(doc["records"][1]["name"], "=SUM(A1)");
    EXPECT_NE(csv.find("\r\namerican,2,,"), std::string::npos) << "a formula-like name goes in hex in CSV";
    // In CSV every name but 1 to 14 letters A to Z goes in hex, marked so
    // that a spreadsheet keeps it as text.
    for (const std::string n : {"A \"Q\" B, C", " PAD ", "back\\slash"})
        EXPECT_NE(csv.find(",x" + hex_of(std::span(reinterpret_cast<const uint8_t*>(n.data()), n.size())) + "\r\n"),
                  std::string::npos) << n;
    EXPECT_NE(csv.find(",FOURTEENLETTER,"), std::string::npos);
    // Both texts were exported before this loop, so loading another seed first means the odd names
    // can only come back through the import. The pointer comparison picks the importer that fits
    // the text.
    for (const auto* text : {&json, &csv}) {
        decode(variant("sound", 4));
        ASSERT_NO_THROW(text == &json ? import_json(*text) : import_csv(*text));
        EXPECT_EQ(shown(), want);
    }
}

// A spreadsheet or editor may start the text with a UTF-8 byte order mark.
TEST(RastdatRoundTrip, ByteOrderMarkIsSkipped)
{
    decode(variant("sound", 8));
    const auto want = shown();
    // The declarators are initialised in order, so bom is ready when json and csv use it. Both
    // exports are taken from the same loaded file before the loop loads another one.
    const std::string bom = "\xef\xbb\xbf", json = bom + export_json(), csv = bom + export_csv();
    // The test for JSON has to look past the mark as well; otherwise a marked JSON text could be
    // taken for CSV.
    EXPECT_TRUE(looks_like_json(json));
    EXPECT_FALSE(looks_like_json(csv));
    for (const auto* text : {&json, &csv}) {
        decode(variant("sound", 9));
        ASSERT_NO_THROW(text == &json ? import_json(*text) : import_csv(*text));
        EXPECT_EQ(shown(), want);
    }
}

// Layout row 3 (american 4): MAX PAYLOAD's high byte is R&D COST's byte.
TEST(RastdatSharedByte, ChangingOneOfTwoFiguresWorksTwoThatDisagreeFail)
{
    // Used as the index into sys and doc["records"]; the 3 passed to the figure functions is the
    // layout row, which has the same number for this record. The assertion below confirms the
    // shared byte, on which the numbers in the table depend.
    const int16_t rec = 3;
    ASSERT_EQ(bytes_of(3, fig("MAX PAYLOAD")).hi, bytes_of(3, fig("R&D COST")).lo);
    struct row {
        const char* what;
        // With nullopt the member is still in the JSON, holding its exported value. Import
        // therefore has to tell a changed figure from one that merely repeats the loaded value:
        // R&D COST 5 beside MAX PAYLOAD 0x0710 is accepted, because only the payload differs from
        // what was loaded.
        std::optional<int64_t> rd, payload;  // as the input gives them; nullopt: as loaded
        bool ok;
        // What both figures read after the import. A changed payload of 0x0710 has high byte 7, so
        // R&D COST becomes 7; a changed R&D COST of 9 replaces the high byte of 0x0510 and gives
        // 0x0910. In the failing row both keep their loaded values.
        int32_t rd_after, payload_after;
    };
    // Loaded: R&D COST 5, MAX PAYLOAD 0x0510 = 1296.
    const row rows[] = {
        {"payload changed, rd as loaded", std::nullopt, 0x0710, true, 7, 0x0710},
        {"rd changed, payload as loaded", 9, std::nullopt, true, 9, 0x0910},
        {"both changed, agreeing", 8, 0x0811, true, 8, 0x0811},
        {"both changed, disagreeing", 8, 0x0711, false, 5, 0x0510},
        {"neither changed", std::nullopt, std::nullopt, true, 5, 0x0510},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        decode(variant("sound", 1));
        // 0x0510 puts 5 in the shared byte and 0x10 in the low byte, which is why R&D COST must
        // read 5 in the export below without being stored separately.
        store_figure(sys[rec], 3, fig("MAX PAYLOAD"), 0x0510);
        decode(encode());
        auto doc = nlohmann::json::parse(export_json());
        auto& j = doc["records"][3];
        ASSERT_EQ(j["R&D COST"], 5);
        if (r.rd)
            j["R&D COST"] = *r.rd;
        if (r.payload)
            j["MAX PAYLOAD"] = *r.payload;
        if (r.ok) {
            const auto res = import_json(doc.dump());
            // moved has an entry when one figure was changed and the other had to follow through
            // the shared byte. With both changed in agreement, or neither changed, nothing is
            // carried along.
            EXPECT_EQ(res.moved.size(), (r.rd.has_value() != r.payload.has_value()) ? 1u : 0u);
        } else {
            // An indent of 1 puts each member on its own line, so the two line numbers in the
            // message differ. 0x0711 is 1809, whose high byte 7 contradicts the R&D COST of 8.
            const std::string text = doc.dump(1);
            // The lines of the two members in the pretty-printed input.
            auto line_of = [&](const std::string& member) {
                // find() takes the first match in the whole text, so the caller passes the member
                // together with its value, and no earlier record may contain the same text. The
                // newlines before the match, plus one, give its line number counted from 1.
                const auto at = text.find(member);
                return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            };
            try {
                import_json(text);
                ADD_FAILURE() << "accepted";
            } catch (const input_error& e) {
                // The members come in the order the object keeps them (sorted).
                EXPECT_EQ(std::string(e.what()),
                          "line " + line_of("\"R&D COST\": 8") + ": records[3] (american 4): R&D COST: 8 and MAX PAYLOAD 1809 (line " +
                              line_of("\"MAX PAYLOAD\": 1809") +
                              ": records[3] (american 4): MAX PAYLOAD) disagree on their shared parameter byte 18");
            }
        }
        // These checks run for the rejected row too, where they show that a conflict is found
        // before either figure is stored.
        EXPECT_EQ(read_figure(sys[rec], 3, fig("R&D COST")), r.rd_after);
        EXPECT_EQ(read_figure(sys[rec], 3, fig("MAX PAYLOAD")), r.payload_after);
    }
}

// Errors in JSON that parses: each names the line, the record and the
// member, and nothing is stored.
TEST(RastdatImport, JsonErrorsNameLineRecordAndMember)
{
    decode(variant("sound", 2));
    const std::string good = export_json();
    const auto before = shown();
    struct row {
        const char* what;
        // Edits an ordered_json, which keeps the members in the order of the export. The plain
        // json type would sort them, and a line number such as the 14 in the first row would no
        // longer fit.
        std::function<void(nlohmann::ordered_json&)> edit;
        std::string message;
    };
    using oj = nlohmann::ordered_json;
    // The range rows sit just outside the limits: 128 for a signed byte, -32769 for two signed
    // bytes, -1 for an unsigned byte. The figure 18446744073709551615 is 2^64 - 1, too large even
    // for a signed 64-bit integer, so it needs a message of its own.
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
             // The bytes member has two characters for each of the record's 33 bytes, 66 in all,
             // with \"..\" where a figure supplies the byte. Byte n thus starts at character 2n,
             // and byte 12 at 24.
             std::string b = d["records"][0]["bytes"];
             b.replace(24, 2, "00");  // byte 12: UNIT COST
             d["records"][0]["bytes"] = b;
         }, "bytes: byte 12 is given by a figure; write \"..\" there"},
        {"bytes too short", [](oj& d) { d["records"][0]["bytes"] = "...."; }, "bytes: 4 characters, not 66"},
        {"bad hex in bytes", [](oj& d) {
             std::string b = d["records"][0]["bytes"];
             // Byte 1 is characters 2 and 3. The g makes the pair unreadable as hex, while the
             // length stays 66 so that the length check does not fire first.
             b.replace(2, 2, "g0");
             d["records"][0]["bytes"] = b;
         }, "bytes: byte 1 \"g0\" is not hex"},
        {"name too long", [](oj& d) { d["records"][0]["name"] = "ABCDEFGHIJKLMNO"; },
         "name: \"ABCDEFGHIJKLMNO\" is longer than 14 characters"},
        {"control byte in name", [](oj& d) { d["records"][0]["name"] = "A\x1b"; },
         "name: \"A\\x1b\" holds bytes that are not printable ASCII; give them as name_hex"},
        {"zero in name_hex", [](oj& d) {
             // The name has to go first, because giving both name and name_hex is an error of its
             // own, tested in the next row. In 4100 the second byte is the zero that is refused.
             d["records"][0].erase("name");
             d["records"][0]["name_hex"] = "4100";
         }, "name_hex: a zero byte cannot stand in a name"},
        {"name and name_hex", [](oj& d) { d["records"][0]["name_hex"] = "41"; }, "give either name or name_hex"},
        {"records not an array", [](oj& d) { d["records"] = 3; }, "records: a number where an array belongs"},
        {"record not an object", [](oj& d) { d["records"][2] = "x"; }, "records[2]: a string where a record object"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Parsed again for each row, so one row's edit does not carry over into the next.
        auto doc = oj::parse(good);
        r.edit(doc);
        decode(variant("sound", 2));
        try {
            // The indent of 2 spreads the document over lines, one member to a line, which the
            // expected line numbers rely on.
            import_json(doc.dump(2));
            ADD_FAILURE() << "accepted";
        } catch (const input_error& e) {
            // Most rows give only the telling part of the message, so it is searched for anywhere;
            // the next check requires separately that the message starts with a line number.
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("line ", 0), 0u) << e.what();
        }
        // Seed 2 was reloaded just before the import, so any difference here was stored by the
        // rejected text. This matters most for errors in later records, where the earlier ones had
        // already been read as valid.
        EXPECT_EQ(shown(), before);
    }
}

// These texts fail before any record is reached, so no file is loaded and no records are compared.
TEST(RastdatImport, JsonSyntaxErrorsGiveLineAndColumn)
{
    struct row {
        const char* what;
        std::string text;
        std::string message;
    };
    // Columns count from 1 and, at the end of a line, point at its last character: in the first
    // text the u of tru is column 15, after two spaces, the quoted word, a colon and a space. A
    // repeated member has to be reported because a plain JSON parse would quietly keep one of the
    // two values.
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
        try {
            import_json(r.text);
            ADD_FAILURE() << "accepted";
        } catch (const input_error& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
            // Messages may quote the input, so each byte is checked: a newline or escape byte
            // copied through raw would break up the message or act on a terminal.
            for (const char c : std::string(e.what()))
                EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control byte in a message";
        }
    }
}

TEST(RastdatImport, CsvErrorsGiveLineAndColumn)
{
    decode(variant("sound", 2));
    const std::string good = export_csv();
    const auto before = shown();
    // Line n of the export (1 is the header).
    auto with_line = [&](int n, const std::string& text) {
        // getline() takes off the \n but leaves the \r of the export's CRLF endings. Untouched
        // lines therefore still carry theirs, and the replacement text needs one added to match.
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
        // Gives each row the same loaded file as before, so the comparison after the import judges
        // that row alone.
        decode(variant("sound", 2));
        try {
            import_csv(r.text);
            ADD_FAILURE() << "accepted";
        } catch (const input_error& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
        // A row found wrong late in the text, or missing altogether, must not leave the rows above
        // it stored.
        EXPECT_EQ(shown(), before);
    }
}

// A JSON with only some members leaves the rest as loaded.
TEST(RastdatImport, JsonMembersLeftOutStayAsLoaded)
{
    decode(variant("sound", 5));
    const auto want_blocks = std::vector<uint8_t>(a1.begin(), a1.end());
    auto doc = nlohmann::json::parse(export_json());
    // The document exported from seed 5 supplies only sides and positions from here on. Values
    // from seed 5 that turn up in the result would mean that import used something the slim text
    // does not give.
    decode(variant("sound", 6));
    const auto base = encode();
    const auto base_shown = shown();
    nlohmann::json slim;
    slim["format"] = "rastdat";
    slim["version"] = 1;
    slim["records"] = nlohmann::json::array();
    for (const auto& r : doc["records"])
        slim["records"].push_back({{"side", r["side"]}, {"position", r["position"]}});
    // The one figure given. It has to differ from the SAFETY loaded from seed 6, or the byte count
    // at the end would be 0 and not 1.
    slim["records"][2]["SAFETY"] = 33;
    import_json(slim.dump());
    auto want = base_shown;
    want[2].values[3] = 33;  // SAFETY is the fourth figure of row 2
    EXPECT_EQ(shown(), want);
    const auto after = encode();
    EXPECT_EQ(after.size(), base.size());
    // k walks through base in step with the bytes of after, so both need the same length, as
    // checked just above. SAFETY takes one byte, hence exactly one difference; a second would mean
    // that a left-out member had been changed.
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [&, k = std::size_t{0}](uint8_t b) mutable { return b != base[k++]; }), 1);
}

// Runs a command on string streams: what it prints is returned, the exit status goes into status,
// and error text goes into err if the caller wants it. Callers that wrap the call in EXPECT_EQ
// check status in a later statement, once the call has surely finished.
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
    // The name holds an escape byte that would start a terminal control sequence if printed raw.
    // The table has to show it as the four characters \x1b, so these 7 bytes take up 10 columns.
    set_name(0, "AB\x1b]0;X");
    // Index 17 is the record without a position. The american positions therefore run one ahead of
    // the index before it (index 0 is 1) and equal to it after it (index 18 is 18, index 20 is
    // 20).
    set_name(17, "HIDDENONE");
    set_name(20, "");
    struct value {
        int16_t index;
        const char* label;
        int32_t v;
    };
    // Chosen to cover both signs, the limits -128 and 255, and figures of one and two bytes. The
    // 907 is 0x038B, so on the row with the shared byte it also sets R&D COST to 3.
    const value values[] = {{0, "PROGRAM COST", -234}, {0, "WEIGHT", 18853},  {3, "MAX PAYLOAD", 907},
                            {18, "PROGRAM COST", 255}, {20, "SAFETY", 21},    {20, "MAX SAFETY", 81},
                            {17, "UNIT COST", -1},     {41, "SAFETY", -128}};
    // store_figure() takes an unsigned value, so a negative one is passed as its two's complement
    // bits: -1 arrives as 0xFFFFFFFF, and its low byte reads back as -1 in a signed figure.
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
    for (const auto& l : lines)
        EXPECT_LE(l.size(), 80u) << l;
    const std::string& head = lines[1];
    EXPECT_EQ(head.substr(0, 18), "SIDE     POS NAME ");
    EXPECT_EQ(lines[44], "POS -: the record the selection screen never lists");
    // Where each column ends: after each word of the lower heading line.
    std::vector<std::size_t> ends;
    // Each pass finds the start of the next word and then moves to the space after it; min() turns
    // npos into the line length for the last word. SIDE, POS and NAME give 4, 12 and 17, and each
    // figure adds one end because its lower heading is a single word.
    for (std::size_t at = 0; (at = head.find_first_not_of(' ', at)) != std::string::npos;) {
        at = std::min(head.find(' ', at), head.size());
        ends.push_back(at);
    }
    ASSERT_EQ(ends.size(), 3 + figures.size());
    const std::size_t name_at = head.find("NAME");
    // Cuts out a left-aligned column and drops the padding. For a column of spaces
    // find_last_not_of() gives npos, and npos + 1 wraps to 0, so the result is empty.
    auto text_under = [&](const std::string& line, std::size_t at, std::size_t end) {
        std::string t = line.substr(at, std::min(end, line.size()) - at);
        return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    // Numbers stand right-aligned under their heading; a figure the record has not is blank.
    auto under = [&](const std::string& line, const std::string& label) {
        // The figure's place in the figures table gives its column; the 3 skips the ends of SIDE,
        // POS and NAME.
        const std::size_t k = static_cast<std::size_t>(figure_by_label(label) - figures.data());
        const std::size_t end = ends[3 + k];
        // A line may stop before the columns of its last figures when those are blank; that counts
        // as an empty cell.
        if (end > line.size())
            return std::string();
        // Goes back from the column's end to the nearest space, so a number wider than its heading
        // is still read whole. If the cell is blank, the character just before the end is itself a
        // space, start equals end, and the result is empty.
        const std::size_t start = line.find_last_of(' ', end - 1) + 1;
        return line.substr(start, end - start);
    };
    // Skips the two heading lines, so that the index is the record's index in sys.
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

TEST(RastdatDiff, SaysWhatDiffersInWords)
{
    temp_dir dir;
    decode(variant("sound", 1));
    // A parameter byte of record 1 that belongs to no figure there; it is set before A is saved so
    // that the diff has a known old value, 9, to report.
    sys[1].parms[2] = 9;
    store_figure(sys[24], layout_row(24), fig("UNIT COST"), 11);
    const auto a = encode();
    write_bytes(dir / "A", a);
    // Read before the rename, because the diff heads its lines with the name the record has in A.
    const std::string second = name_of(1), soviet4 = name_of(24), renamed = name_of(2);
    store_figure(sys[24], layout_row(24), fig("UNIT COST"), 15);
    set_name(1, renamed);
    sys[1].parms[2] = 8;
    // Flipping a bit makes these bytes differ from A whatever the generator put there.
    a1[12] ^= 1;
    a1[13] ^= 1;
    a1[40] ^= 1;
    tail = {1, 2};
    // B is saved from the state A came from, with just the edits above, so the expected output has
    // to account for each of them and nothing more.
    write_bytes(dir / "B", encode());
    int status = -1;
    std::string err;
    const std::string out =
        run([&](auto& o, auto& e) { return cmd_diff(dir / "A", dir / "B", o, e); }, status, &err);
    // The status is 0 for identical files, 1 for any difference and 2 when a file cannot be read;
    // the cases below cover the other two.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "");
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
    // Still 1, although both files load the same: the status goes by the bytes of the files.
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
        // first_byte findings are left out of this list, as the loop below skips them. A finding
        // need not mean a changed file: trailing reports a tail and still has status 0.
        std::vector<std::string> kinds;  // of the findings, in order
    };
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
        // The true asks for the findings as JSON; the call further down passes false for the text
        // report on the same file. Both must agree on the verdict.
        const auto doc = nlohmann::json::parse(
            run([&](auto& o, auto& e) { return cmd_check(dir / "F", true, o, e); }, status));
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(doc["unchanged"], r.status == 0);
        std::vector<std::string> kinds;
        for (const auto& f : doc["findings"])
            if (f["kind"] != "first_byte")
                kinds.push_back(f["kind"]);
        EXPECT_EQ(kinds, r.kinds);
        const std::string text = run([&](auto& o, auto& e) { return cmd_check(dir / "F", false, o, e); }, status);
        // rfind() with position 0 can match only at the start, so this tests how the report
        // begins. The status here is the expected one from the table.
        EXPECT_EQ(text.rfind(dir / "F" + (r.status ? ": a save would change it (" : ": loads and saves back unchanged"), 0), 0u)
            << text;
    }
}

TEST(RastdatCheck, WhereACutFileEnds)
{
    temp_dir dir;
    const auto full = variant("sound", 1);
    decode(full);
    // Record index 4 is american 5, as the position is one more than the index in this part of the
    // list.
    const std::size_t american5 = testsupport::record_offset(4);
    struct row {
        std::size_t length;
        std::string says;
    };
    // Each length falls inside a different part of the file. Index 21 is the first soviet record,
    // and the middle block lies before it, so 10 bytes less ends within that block's 233 bytes.
    // The last row drops just the final byte, which is part of the trailer because this file has
    // nothing after it.
    const row rows[] = {
        {100, "the file ends inside the header block"},
        {american5 + 3, "the file ends inside american 5: from it on"},
        {testsupport::record_offset(21) - 10, "the file ends inside the middle block"},
        {full.size() - 1, "the file ends inside the trailer block"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.says);
        write_bytes(dir / "F", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(r.length)));
        int status = -1;
        const std::string text = run([&](auto& o, auto& e) { return cmd_check(dir / "F", false, o, e); }, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(text.find(r.says), std::string::npos) << text;
    }
}

}  // namespace

namespace {

// Ties the stored files to the current generator and export code: a change in either makes the
// texts differ here until the corpus is generated again.
TEST(RastdatFixtures, ImportCorpusIsWhatRastdatExports)
{
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(RASTEDIT_SOURCE_DIR "/fuzz/corpus-import")) {
        const std::string name = e.path().filename().string();  // export-VARIANT-SEED.EXT
        SCOPED_TRACE(name);
        // For a name like export-sound-3.json the last dash is at 12 and the dot at 14, so the
        // variant is the 5 characters from 7 on and the seed is the text between dash and dot.
        const auto dash = name.rfind('-'), dot = name.rfind('.');
        // The prefix is 7 characters long, which the substr() below takes for granted; a file
        // named otherwise ends the test here.
        ASSERT_EQ(name.rfind("export-", 0), 0u);
        decode(variant(name.substr(7, dash - 7), std::stoull(name.substr(dash + 1, dot - dash - 1))));
        const std::string want = name.substr(dot) == ".json" ? export_json() : export_csv();
        EXPECT_EQ(testsupport::read_text(e.path().string()), want) << "run the target regen-import-corpus";
        ++seen;
    }
    // Without this an empty directory would pass, since the loop would have nothing to compare.
    EXPECT_GT(seen, 0);
}

}  // namespace
