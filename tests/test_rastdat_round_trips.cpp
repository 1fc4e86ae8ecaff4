// SPDX-License-Identifier: MIT
// rastdat's export and import in process: JSON and CSV round trips over the
// generator's variants and onto other bases, odd names, the shared-byte
// rule, members left out, and the fuzz corpus as rastdat exports it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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
using testsupport::set_name;

TEST(RastdatRoundTrip, JsonExportImportedOntoAnyBaseIsWhatTheEditorSaves)
{
    for (auto var : rastgen::variant_names()) {
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            const auto x = variant(var, seed);
            const auto want = saved(x);
            decode(x);
            const std::string json = export_json();
            for (const auto& [what, base] : bases()) {
                SCOPED_TRACE(std::string(var) + " seed " + std::to_string(seed) + " onto " + what);
                decode(base);
                ASSERT_NO_THROW(import_json(json));
                EXPECT_EQ(encode(), want);
            }
        }
    }
}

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
                EXPECT_EQ(shown(), want);
            }
        }
    }
}

// Names that are no printable text, or that a spreadsheet would take for a
// formula, travel in hex and come back exactly.
TEST(RastdatRoundTrip, OddNamesInHex)
{
    const std::vector<std::string> names = {"\x01\x1b[2J", "=SUM(A1)", "-5", "back\\slash", "A \"Q\" B, C", " PAD ",
                                            std::string("\xff\xfe", 2), "FOURTEENLETTER"};
    decode(variant("sound", 3));
    for (std::size_t k = 0; k < names.size(); ++k)
        set_name(static_cast<int>(k), names[k]);
    const auto want = shown();
    const std::string json = export_json(), csv = export_csv();
    const auto doc = nlohmann::json::parse(json);
    EXPECT_EQ(doc["records"][0]["name_hex"], "011b5b324a");
    EXPECT_FALSE(doc["records"][0].contains("name"));
    EXPECT_EQ(doc["records"][1]["name"], "=SUM(A1)");
    EXPECT_NE(csv.find("\r\namerican,2,,"), std::string::npos) << "a formula-like name goes in hex in CSV";
    // In CSV every name but 1 to 14 letters A to Z goes in hex, marked so
    // that a spreadsheet keeps it as text.
    for (const std::string n : {"A \"Q\" B, C", " PAD ", "back\\slash"})
        EXPECT_NE(csv.find(",x" + hex_of(std::span(reinterpret_cast<const uint8_t*>(n.data()), n.size())) + "\r\n"),
                  std::string::npos) << n;
    EXPECT_NE(csv.find(",FOURTEENLETTER,"), std::string::npos);
    for (const auto* text : {&json, &csv}) {
        decode(variant("sound", 4));
        ASSERT_NO_THROW(text == &json ? import_json(*text) : import_csv(*text));
        EXPECT_EQ(shown(), want);
    }
}

// The export keeps the layout it has always had, a JSON library's two-space
// dump of the same document, whatever the names hold: quotes, backslashes,
// hex names, records off the list, a tail.
TEST(RastdatRoundTrip, JsonExportIsLaidOutAsATwoSpaceDump)
{
    const auto check = [](const std::string& what) {
        SCOPED_TRACE(what);
        const std::string json = export_json();
        EXPECT_EQ(json, nlohmann::ordered_json::parse(json).dump(2) + "\n");
    };
    for (auto var : rastgen::variant_names())
        for (uint64_t seed = 1; seed <= 3; ++seed) {
            decode(variant(var, seed));
            check(std::string(var) + " seed " + std::to_string(seed));
        }
    decode(variant("sound", 3));
    const std::vector<std::string> names = {"A \"Q\" B", "back\\slash", "\"", "\\\\", "\x01\t\n", "{\"x\": [1]}"};
    for (std::size_t k = 0; k < names.size(); ++k)
        set_name(static_cast<int>(k), names[k]);
    check("odd names");
    EXPECT_NE(export_json().find(R"("name": "A \"Q\" B")"), std::string::npos);
    EXPECT_NE(export_json().find(R"("name": "back\\slash")"), std::string::npos);
}

// A spreadsheet or editor may start the text with a UTF-8 byte order mark.
TEST(RastdatRoundTrip, ByteOrderMarkIsSkipped)
{
    decode(variant("sound", 8));
    const auto want = shown();
    const std::string bom = "\xef\xbb\xbf", json = bom + export_json(), csv = bom + export_csv();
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
    const int16_t rec = 3;
    ASSERT_EQ(bytes_of(3, fig("MAX PAYLOAD")).hi, bytes_of(3, fig("R&D COST")).lo);
    struct row {
        const char* what;
        std::optional<int64_t> rd, payload;  // as the input gives them; nullopt: as loaded
        bool ok;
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
            EXPECT_EQ(res.moved.size(), (r.rd.has_value() != r.payload.has_value()) ? 1u : 0u);
        } else {
            const std::string text = doc.dump(1);
            // The lines of the two members in the pretty-printed input.
            auto line_of = [&](const std::string& member) {
                const auto at = text.find(member);
                return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            };
            // The members come in the order the object keeps them (sorted).
            EXPECT_EQ(refusal([&] { import_json(text); }),
                      "line " + line_of("\"R&D COST\": 8") + ": records[3] (american 4): R&D COST: 8 and MAX PAYLOAD 1809 (line " +
                          line_of("\"MAX PAYLOAD\": 1809") +
                          ": records[3] (american 4): MAX PAYLOAD) disagree on their shared parameter byte 18");
        }
        EXPECT_EQ(read_figure(sys[rec], 3, fig("R&D COST")), r.rd_after);
        EXPECT_EQ(read_figure(sys[rec], 3, fig("MAX PAYLOAD")), r.payload_after);
    }
}

// A JSON with only some members leaves the rest as loaded.
TEST(RastdatImport, JsonMembersLeftOutStayAsLoaded)
{
    decode(variant("sound", 5));
    const auto want_blocks = std::vector<uint8_t>(a1.begin(), a1.end());
    auto doc = nlohmann::json::parse(export_json());
    decode(variant("sound", 6));
    const auto base = encode();
    const auto base_shown = shown();
    nlohmann::json slim;
    slim["format"] = "rastdat";
    slim["version"] = 1;
    slim["records"] = nlohmann::json::array();
    for (const auto& r : doc["records"])
        slim["records"].push_back({{"side", r["side"]}, {"position", r["position"]}});
    slim["records"][2]["SAFETY"] = 33;
    import_json(slim.dump());
    auto want = base_shown;
    want[2].values[3] = 33;  // SAFETY is the fourth figure of row 2
    EXPECT_EQ(shown(), want);
    const auto after = encode();
    EXPECT_EQ(after.size(), base.size());
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [&, k = std::size_t{0}](uint8_t b) mutable { return b != base[k++]; }), 1);
}

TEST(RastdatFixtures, ImportCorpusIsWhatRastdatExports)
{
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(RASTEDIT_SOURCE_DIR "/fuzz/corpus-import")) {
        const std::string name = e.path().filename().string();  // export-VARIANT-SEED.EXT
        SCOPED_TRACE(name);
        const auto dash = name.rfind('-'), dot = name.rfind('.');
        ASSERT_EQ(name.rfind("export-", 0), 0u);
        decode(variant(name.substr(7, dash - 7), std::stoull(name.substr(dash + 1, dot - dash - 1))));
        const std::string want = name.substr(dot) == ".json" ? export_json() : export_csv();
        EXPECT_EQ(testsupport::read_text(e.path().string()), want) << "run the target regen-import-corpus";
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
