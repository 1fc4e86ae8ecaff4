// SPDX-License-Identifier: MIT
// Decoding and encoding RAST.DAT images, the two repairs, short
// files, and the loader's error path through the real binary.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/records.h"
#include "datafile/rastfile.h"
#include "rastedit/driver.h"
#include "datafile/safe_file.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using testsupport::name_of;
using testsupport::read_bytes;
using testsupport::record_offset;
using testsupport::set_name;
using testsupport::temp_dir;
using rastgen::file_image;

std::string name_of(const rastgen::record_bytes& r)
{
    return r.L == 255 ? std::string() : std::string(r.name.begin(), r.name.end());
}

// Everything the loader fills, with names compared up to their first zero
// byte, which is all of a name that the saver writes.
struct state {
    std::array<std::string, 42> names;
    std::array<std::array<uint8_t, 42>, 42> parms;
    std::array<uint8_t, 250> b1, b2, b3;
    std::vector<uint8_t> rest;
    bool operator==(const state&) const = default;
};

state snapshot()
{
    state s;
    for (std::size_t i = 0; i < 42; ++i) {
        s.names[i] = name_of(sys[i]);
        s.parms[i] = sys[i].parms;
    }
    s.b1 = a1;
    s.b2 = a2;
    s.b3 = a3;
    s.rest = tail;
    return s;
}

// What decoding a sound image must give, worked out from the image itself.
state expected(const file_image& img)
{
    state s;
    for (std::size_t i = 0; i < 42; ++i) {
        s.names[i] = name_of(img.recs[i]);
        s.parms[i] = {};
        const auto n = static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]);
        std::copy_n(img.recs[i].parms.begin(), n, s.parms[i].begin());
    }
    s.b1 = {};
    s.b2 = {};
    s.b3 = {};
    std::copy(img.a1.begin(), img.a1.end(), s.b1.begin());
    std::copy(img.a2.begin(), img.a2.end(), s.b2.begin());
    std::copy(img.a3.begin(), img.a3.end(), s.b3.begin());
    s.rest = img.tail;
    return s;
}

// The loader must never write hw[14], nor parameter bytes at or beyond ct.
void expect_invariants()
{
    for (std::size_t i = 0; i < 42; ++i) {
        EXPECT_EQ(sys[i].hw[14], 0) << "record " << i;
        for (std::size_t j = static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]); j < 42; ++j)
            ASSERT_EQ(sys[i].parms[j], 0) << "record " << i << " byte " << j;
    }
}

// Length of a file the saver writes for the names now in sys.
std::size_t saved_length()
{
    std::size_t n = 2129 + tail.size();
    for (const auto& s : sys)
        n += name_of(s).size();
    return n;
}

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

// The offsets of each record's L byte and of its end in a file image.
std::vector<std::pair<std::size_t, std::size_t>> record_spans(const file_image& img)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t at = a1_len;
    for (std::size_t i = 0; i < 42; ++i) {
        if (i == 21)
            at += a2_len;
        const std::size_t end =
            at + 1 + img.recs[i].name.size() + static_cast<std::size_t>(ct[layout_row(static_cast<int16_t>(i))]);
        spans.emplace_back(at, end);
        at = end;
    }
    return spans;
}

// A file cut at every length: it loads, the records before the cut are whole,
// those beyond are empty (the repairs apply by their rules), and the next
// save writes a file of full length that loads to the same state.
TEST(DatafileShortFiles, CutAtEveryLength)
{
    for (auto var : {"sound", "boosters"}) {
        const auto full = *rastgen::variant(var, 5);
        decode(full);
        const state whole = snapshot();
        const file_image img = rastgen::realistic(5);
        const auto spans = record_spans(img);
        for (std::size_t n = 0; n <= full.size(); ++n) {
            SCOPED_TRACE(std::string(var) + " cut at " + std::to_string(n));
            decode(std::span(full).first(n));
            expect_invariants();
            const state got = snapshot();
            if (std::string(var) == "sound") {
                for (std::size_t i = 0; i < 42; ++i) {
                    if (spans[i].second <= n) {
                        ASSERT_EQ(got.names[i], whole.names[i]) << i;
                        ASSERT_EQ(got.parms[i], whole.parms[i]) << i;
                    } else if (spans[i].first >= n) {
                        ASSERT_EQ(got.names[i], ft == 1 && i == 10 ? "APOLLO" : "") << i;
                        ASSERT_EQ(got.parms[i], (std::array<uint8_t, 42>{})) << i;
                    }
                }
            }
            const auto b1 = encode();
            ASSERT_EQ(b1.size(), saved_length());
            ASSERT_GE(b1.size(), 2129u);
            const state saved = snapshot();
            decode(b1);
            ASSERT_EQ(snapshot(), saved);
            ASSERT_EQ(encode(), b1);
        }
    }
}

// A look-ahead that reaches the end of the file reads 255, as a stdio stream
// would, and the step back then lands one byte before the letter.
TEST(DatafileShortFiles, LookAheadAtTheEnd)
{
    file_image img = rastgen::realistic(6);
    rastgen::set_sound_name(img.recs[2], "J");
    const auto full = img.bytes();
    const std::size_t at = record_spans(img)[2].first;
    struct row {
        std::size_t keep;  // bytes of record 2 left in the file
        const char* name2;
        int8_t ft;
    };
    const row rows[] = {
        {1, "BOOSTERS", 1},  // L only
        {2, "BOOSTERS", 1},  // L and the letter
        {3, "J", 0},         // L, the letter and parms[0] = 238
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("keep " + std::to_string(r.keep));
        decode(std::span(full).first(at + r.keep));
        EXPECT_EQ(ft, r.ft);
        EXPECT_EQ(name_of(sys[2]), r.name2);
        EXPECT_EQ(name_of(sys[10]), r.ft == 1 ? "APOLLO" : "");
        EXPECT_EQ(name_of(sys[3]), "");
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(name_of(sys[i]), name_of(img.recs[i]));
    }
}

TEST(DatafileShortFiles, EmptyFile)
{
    decode({});
    EXPECT_EQ(snapshot().names, (std::array<std::string, 42>{}));
    EXPECT_EQ(encode().size(), 2129u);
}

TEST(DatafileDecode, StartsFromACleanState)
{
    decode(*rastgen::variant("trailing", 2));
    decode(*rastgen::variant("boosters", 2));
    decode(std::vector<uint8_t>(10, 7));
    EXPECT_EQ(ft, 0);
    EXPECT_TRUE(tail.empty());
    for (const auto& s : sys)
        EXPECT_EQ(s, systems{});
    EXPECT_EQ(a1[9], 7);
    EXPECT_EQ(a1[10], 0);
    EXPECT_EQ(a2, (std::array<uint8_t, 250>{}));
}

TEST(DatafileLoadFile, KindsOfFile)
{
    temp_dir d;
    const auto bytes = *rastgen::variant("sound", 1);
    testsupport::write_bytes(d / "plain", bytes);
    testsupport::write_bytes(d / "empty", {});
    ASSERT_EQ(::mkdir((d / "dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
    struct row {
        std::string path;
        bool ok;
        std::vector<uint8_t> got;
    };
    const row rows[] = {
        {d / "plain", true, bytes},
        {d / "empty", true, {}},
        {d / "missing", false, {}},
        {d / "dir", false, {}},
        {d / "fifo", false, {}},          // must not block waiting for a writer
        {"/proc/self/mem", false, {}},    // a regular file whose read fails (EIO)
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        std::vector<uint8_t> out{1, 2, 3};
        EXPECT_EQ(load_file(r.path.c_str(), out), r.ok);
        if (r.ok) {
            EXPECT_EQ(out, r.got);
        }
    }
}

// The loader's error path, through the real binary in a directory where
// RAST.DAT cannot be loaded: the loader's message exactly as it always was,
// and when the file is there but cannot be read, the system's reason on a
// line of its own. As root the cases of permissions run as nobody.
TEST(DatafileRastin, CannotOpenEndsWith255)
{
    struct row {
        const char* what;
        std::function<void(const temp_dir&)> make;
        std::vector<std::string> args;
        std::string reason;    // the second line's reason; empty: no second line
        bool as_user = false;  // run as nobody when root
        const char* cwd = "";  // where it runs, inside the directory
        bool delete_cwd = false;
        mode_t cwd_mode = 0;  // the mode the child gives its directory once in it
    };
    const row rows[] = {
        {"missing", [](const temp_dir&) {}, {}, ""},
        {"missing, with arguments", [](const temp_dir&) {}, {"RAST.DAT", "--help"}, ""},
        {"a directory", [](const temp_dir& d) { ::mkdir((d / "RAST.DAT").c_str(), 0755); }, {}, std::strerror(EISDIR)},
        {"a FIFO", [](const temp_dir& d) { ::mkfifo((d / "RAST.DAT").c_str(), 0644); }, {}, "not a regular file"},
        {"a read error", [](const temp_dir& d) { ::symlink("/proc/self/mem", (d / "RAST.DAT").c_str()); }, {},
         std::strerror(EIO)},
        {"a dangling symlink", [](const temp_dir& d) { ::symlink("nowhere", (d / "RAST.DAT").c_str()); }, {}, ""},
        {"mode 000",
         [](const temp_dir& d) {
             testsupport::write_bytes(d / "RAST.DAT", *rastgen::variant("sound", 1));
             ::chmod((d / "RAST.DAT").c_str(), 0);
         },
         {}, std::strerror(EACCES), true},
        {"a current directory without execute permission",
         [](const temp_dir& d) {
             ::mkdir((d / "sub").c_str(), 0755);
             testsupport::write_bytes(d / "sub/RAST.DAT", *rastgen::variant("sound", 1));
         },
         {}, std::strerror(EACCES), true, "sub", false, 0644},
        {"a deleted current directory", [](const temp_dir& d) { ::mkdir((d / "sub").c_str(), 0755); }, {},
         "the current directory has been deleted", false, "sub", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir d;
        ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
        r.make(d);
        const auto before = testsupport::list_dir(d.path());
        const std::string cwd = d / r.cwd;
        const auto res = testsupport::run_forked(
            [&] {
                // Opened before the child becomes nobody, who may not reach
                // the build tree (a checkout in root's home, mode 0700).
                const int exe = ::open(RASTEDIT_BIN, O_RDONLY | O_CLOEXEC);
                if (::chdir(cwd.c_str()) != 0)
                    ::_exit(120);
                if (r.delete_cwd && ::rmdir(cwd.c_str()) != 0)
                    ::_exit(122);
                if (r.cwd_mode != 0 && ::chmod(".", r.cwd_mode) != 0)
                    ::_exit(124);
                if (r.as_user && !testsupport::become_user())
                    ::_exit(123);
                std::vector<char*> argv{const_cast<char*>(RASTEDIT_BIN)};
                for (const auto& a : r.args)
                    argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                ::fexecve(exe, argv.data(), environ);
                ::_exit(121);
            },
            std::chrono::seconds(10));
        EXPECT_FALSE(res.timed_out);
        EXPECT_EQ(res.status, 255);
        EXPECT_EQ(res.err, "FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY " +
                               (r.reason.empty() ? "" : "\nrastedit: RAST.DAT: " + r.reason + "\n"));
        EXPECT_EQ(res.out, "");
        if (r.cwd_mode != 0)
            ::chmod(cwd.c_str(), 0755);
        EXPECT_EQ(testsupport::list_dir(d.path()), r.delete_cwd ? std::set<std::string>{} : before);
    }
}

TEST(DatafileRastin, LoadsFromTheCurrentDirectory)
{
    temp_dir d;
    const auto bytes = *rastgen::variant("boosters", 3);
    testsupport::write_bytes(d / "RAST.DAT", bytes);
    const auto res = testsupport::run_forked([&] {
        if (::chdir(d.path().c_str()) != 0)
            ::_exit(3);
        rastin();
        ::_exit(ft == 1 && name_of(sys[10]) == "APOLLO" ? 0 : 4);
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), bytes);
}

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
