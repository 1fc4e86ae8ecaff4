// SPDX-License-Identifier: MIT
// The committed fixtures and the generator that makes them: deterministic,
// and every name in them invented (or one of the repairs).
#include <gtest/gtest.h>


#include "tests/datafile_support.h"

namespace {

using namespace datafile_tests;

using testsupport::read_bytes;

// The committed demo file and the seed corpus are what the generator makes
// (regenerate with the regen-fixtures target).
TEST(DatafileFixtures, CommittedFilesAreWhatTheGeneratorMakes)
{
    for (const auto& f : rastgen::fixtures()) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(read_bytes(std::string(RASTEDIT_SOURCE_DIR) + "/" + f.path), *rastgen::variant(f.variant, f.seed));
    }
}

// Real space hardware of both sides (programs, rockets, capsules, landers,
// probes, stations): names that no generated or committed file may hold, in
// whole or in part. The loader's two repairs give APOLLO and BOOSTERS; those
// two stand in a file only where a repair made them.
const std::vector<std::string> real_hardware = {
    "AGENA",    "ALMAZ",    "APOLLO",   "ATLAS",    "BURAN",    "CENTAUR",  "COLUMBIA", "DELTA",
    "DISCOVERY", "EAGLE",   "ELEKTRON", "ENERGIA",  "EXPLORER", "GEMINI",   "JUNO",     "JUPITER",
    "KORABL",   "KOSMOS",   "KVANT",    "LUNA",     "LUNOKHOD", "MARINER",  "MERCURY",  "MIR",
    "MOLNIYA",  "PIONEER",  "POLYOT",   "PROTON",   "RANGER",   "REDSTONE", "SALYUT",   "SATURN",
    "SCOUT",    "SEMYORKA", "SHUTTLE",  "SKYLAB",   "SOYUZ",    "SPUTNIK",  "SURVEYOR", "THOR",
    "TITAN",    "TSYKLON",  "VANGUARD", "VENERA",   "VIKING",   "VOSKHOD",  "VOSTOK",   "VOYAGER",
    "ZENIT",    "ZOND",     "BOOSTERS",
};

// Whether `name` is, or holds, a real name: a short real name (three
// letters) only as the whole name, since random letters hold it by chance.
std::string real_name_in(const std::string& name)
{
    for (const std::string& real : real_hardware)
        if (name == real || (real.size() > 3 && name.find(real) != std::string::npos))
            return real;
    return {};
}

TEST(DatafileFixtures, GeneratorIsDeterministicAndInventsItsNames)
{
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(rastgen::variant("sound", seed), rastgen::variant("sound", seed));
        EXPECT_NE(rastgen::variant("sound", seed), rastgen::variant("sound", seed + 1));
        for (const auto& r : rastgen::realistic(seed).recs) {
            const std::string n = name_of(r);
            EXPECT_GE(n.size(), 1u);
            EXPECT_LE(n.size(), 14u);
            for (char c : n)
                EXPECT_TRUE(c >= 'A' && c <= 'Z') << n;
            EXPECT_EQ(real_name_in(n), "") << n;
        }
    }
    EXPECT_FALSE(rastgen::variant("no such variant", 1));
}

// Every name the loader gives from a generated variant or a committed file
// (the demo file, the fuzz seeds) is invented, or is one of the two names the
// repairs write.
TEST(DatafileFixtures, LoadedNamesAreInventedOrTheRepairs)
{
    auto check_loaded = [](const std::vector<uint8_t>& bytes) {
        decode(bytes);
        for (std::size_t i = 0; i < 42; ++i) {
            const std::string n = name_of(sys[i]);
            if (n == "BOOSTERS" || (i == 10 && n == "APOLLO" && ft == 1))
                continue;
            EXPECT_EQ(real_name_in(n), "") << "record " << i << " " << n;
        }
    };
    for (auto var : rastgen::variant_names())
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::string(var) + " " + std::to_string(seed));
            check_loaded(*rastgen::variant(var, seed));
        }
    for (const auto& f : rastgen::fixtures()) {
        SCOPED_TRACE(f.path);
        const auto bytes = read_bytes(std::string(RASTEDIT_SOURCE_DIR) + "/" + f.path);
        ASSERT_FALSE(bytes.empty());
        check_loaded(bytes);
    }
}

}  // namespace
