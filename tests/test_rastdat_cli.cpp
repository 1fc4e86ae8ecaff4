// SPDX-License-Identifier: MIT
// rastdat through the real binary: exit statuses, the one-line messages of
// bad input with the data file left as it was, set on each kind of figure,
// the safe save's mode and symlink, --help and --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/records.h"
#include "datafile/format.h"
#include "tests/rastdat_run.h"
#include "tests/test_support.h"
#include "tools/gen.h"

namespace {

using namespace rastdat_run;

// A generated file whose first record has UNIT COST 28 and whose second is
// named ONLYONE, the values the cases below edit.
std::vector<uint8_t> sound()
{
    // decode and encode work on one shared set of records, sys, so each call of sound() replaces
    // whatever was loaded before. A caller that still needs decoded values has to read them before
    // it calls this again.
    decode(*rastgen::variant("sound", 1));
    // The cases that edit an export search its text for "UNIT COST": 28, so this number and those
    // strings have to change together.
    store_figure(sys[0], 0, *figure_by_label("UNIT COST"), 28);
    // Index 1 is american 2. SetOnEachKindOfFigure finds the record by this name alone, which
    // works only while no other record bears it.
    set_name(1, "ONLYONE");
    return encode();
}

// sound() with american 1's UNIT COST `v`.
std::vector<uint8_t> sound_with_unit_cost(int v)
{
    // Decoding what sound() returns makes the edit start from the bytes of the file, whichever
    // records were loaded before the call.
    decode(sound());
    // The callers pass 9, which differs from sound()'s 28, so a diff of the two files has a change
    // to report.
    store_figure(sys[0], 0, *figure_by_label("UNIT COST"), static_cast<uint32_t>(v));
    return encode();
}

// The JSON export of RAST.DAT in `dir`, with `from` replaced by `to` once.
std::string edited_export(const temp_dir& dir, const std::string& from, const std::string& to)
{
    // RAST.DAT has to be in `dir` before this call. The exit status is not looked at here: an
    // export that printed nothing shows up as `from` not found just below.
    std::string j = rastdat(dir, {"export"}).out;
    const auto at = j.find(from);
    // A function that returns a value cannot use ASSERT, which returns nothing, so the failure is
    // recorded and the run goes on. The test of npos in the return then keeps it away from
    // replace, which would throw std::out_of_range.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? j : j.replace(at, from.size(), to);
}

// The figure `label` of record `index`, read from the bytes on disk and not from rastdat's own
// output. The index counts the american records first, so soviet:N is at N + 20: soviet:20 is 40,
// and its layout row is 19. The call leaves this file's records loaded in sys.
int32_t figure_in(const std::string& file, int16_t index, std::string_view label)
{
    decode(read_bytes(file));
    return read_figure(sys[static_cast<std::size_t>(index)], layout_row(index), *figure_by_label(label));
}

// Each row gets a fresh directory with sound() as RAST.DAT, lets its setup add files, runs rastdat
// once and compares status, both output streams, the data file and the directory listing. The
// message is compared whole, so a change of wording in rastdat has to be made here too.
TEST(RastdatCli, BadInputIsOneLineStatus2AndNothingWritten)
{
    // setup runs after RAST.DAT is written, so it may itself run an export or a diff on that file.
    // args are handed over as separate arguments, which is why "UNIT CASH=3" can hold a space.
    struct row {
        const char* what;
        std::function<void(const temp_dir&)> setup;
        std::vector<std::string> args;
        std::string message;  // the whole line, without its line end
    };
    // Numbers in the messages follow from the input. In the syntax error, "format": "rastdat"
    // takes 19 columns and the first comma is column 20, so the second comma is the one at 21. In
    // the two that disagree, MAX PAYLOAD 1000 is 0x03E8, whose high byte 3 would go into the byte
    // that R&D COST=1 also sets; 3 is not 1, so neither is stored.
    const row rows[] = {
        {"value that does not fit",
         [](const temp_dir& d) { write_text(d / "in.json", edited_export(d, "\"UNIT COST\": 28", "\"UNIT COST\": 300")); },
         {"import", "in.json"},
         "rastdat: in.json: line 14: records[0] (american 1): UNIT COST: 300 does not fit (-128..127, one byte, signed)"},
        {"JSON syntax", [](const temp_dir& d) { write_text(d / "in.json", "{\n\"format\": \"rastdat\",,\n}"); },
         {"import", "in.json"},
         "rastdat: in.json: line 2, column 21: syntax error while parsing object key - unexpected ','; expected string "
         "literal"},
        {"unknown figure name",
         [](const temp_dir& d) { write_text(d / "in.json", edited_export(d, "\"UNIT COST\": 28", "\"UNIT CSOT\": 28")); },
         {"import", "in.json"}, "rastdat: in.json: line 14: records[0] (american 1): unknown member \"UNIT CSOT\""},
        {"CSV with wrong columns", [](const temp_dir& d) { write_text(d / "in.csv", "side,position,name\r\n"); },
         {"import", "in.csv"}, "rastdat: in.csv: line 1: 3 columns in the header, not 12"},
        {"input missing", [](const temp_dir&) {}, {"import", "none.json"},
         "rastdat: none.json: cannot read: No such file or directory"},
        {"input a directory", [](const temp_dir& d) { std::filesystem::create_directory(d / "sub"); },
         {"import", "sub"}, "rastdat: sub: cannot read: Is a directory"},
        {"data file missing", [](const temp_dir& d) { write_text(d / "in.json", rastdat(d, {"export"}).out); },
         {"import", "in.json", "NONE.DAT"}, "rastdat: NONE.DAT: cannot read: No such file or directory"},
        {"set: unknown figure", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:1", "UNIT CASH=3"},
         "rastdat: RAST.DAT: \"UNIT CASH\": no such figure (the labels are PROGRAM COST, UNIT COST, R&D COST, SAFETY, "
         "MAX R&D, MAX SAFETY, WEIGHT, MAX PAYLOAD)"},
        {"set: too large", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:1", "WEIGHT=32768"},
         "rastdat: RAST.DAT: american 1: WEIGHT: 32768 does not fit (-32768..32767, two bytes, signed)"},
        {"set: not a number", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:1", "SAFETY=1e3"},
         "rastdat: RAST.DAT: american 1: SAFETY: \"1e3\" is not an integer"},
        {"set: figure the row has not", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:20", "WEIGHT=3"},
         "rastdat: RAST.DAT: american 20: WEIGHT: this record has no WEIGHT"},
        {"set: no such position", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:21", "SAFETY=3"},
         "rastdat: RAST.DAT: record \"american:21\": american has no position \"21\""},
        {"set: no such name", [](const temp_dir&) {}, {"set", "RAST.DAT", "NOSUCH", "SAFETY=3"},
         "rastdat: RAST.DAT: record \"NOSUCH\": no record has that name (name a record as american:N or soviet:N)"},
        {"set: name not A to Z", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:1", "name=AB1"},
         "rastdat: RAST.DAT: name \"AB1\": letters A to Z only"},
        {"set: name too long", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:1", "name=ABCDEFGHIJKLMNO"},
         "rastdat: RAST.DAT: name \"ABCDEFGHIJKLMNO\": longer than 14 letters"},
        {"set: no =", [](const temp_dir&) {}, {"set", "RAST.DAT", "american:1", "SAFETY"},
         "rastdat: RAST.DAT: \"SAFETY\": not FIGURE=VALUE or name=NEW"},
        {"set: two that disagree", [](const temp_dir&) {},
         {"set", "RAST.DAT", "american:4", "R&D COST=1", "MAX PAYLOAD=1000"},
         "rastdat: RAST.DAT: american 4: MAX PAYLOAD: 1000 and R&D COST 1 (american 4: R&D COST) disagree on their "
         "shared parameter byte 18"},
        {"unknown command", [](const temp_dir&) {}, {"frobnicate"},
         "rastdat: \"frobnicate\": no such command (see rastdat --help)"},
        {"bad export format", [](const temp_dir&) {}, {"export", "--format", "xml"},
         "rastdat: --format: xml not in {json,csv} (see rastdat --help)"},
        {"export into a missing directory", [](const temp_dir&) {}, {"export", "-o", "no/such/out.json"},
         "rastdat: no/such/out.json: cannot write: No such file or directory"},
        {"export over the data file", [](const temp_dir&) {}, {"export", "-o", "RAST.DAT"},
         "rastdat: RAST.DAT: cannot write: it is the data file RAST.DAT itself"},
        {"export over the data file by another path",
         [](const temp_dir& d) { std::filesystem::create_directory(d / "sub"); },
         {"export", "--format", "csv", "-o", "sub/../RAST.DAT"},
         "rastdat: sub/../RAST.DAT: cannot write: it is the data file RAST.DAT itself"},
        {"export over the data file through a symlink",
         [](const temp_dir& d) { std::filesystem::create_symlink("RAST.DAT", d / "LINK"); }, {"export", "-o", "LINK"},
         "rastdat: LINK: cannot write: it is the data file RAST.DAT itself"},
        {"export over the data file through a hard link",
         [](const temp_dir& d) { std::filesystem::create_hard_link(d / "RAST.DAT", d / "SAME.DAT"); },
         {"export", "SAME.DAT", "-o", "RAST.DAT"}, "rastdat: RAST.DAT: cannot write: it is the data file SAME.DAT itself"},
        {"patch over its B", [](const temp_dir& d) { write_bytes(d / "B.DAT", sound_with_unit_cost(9)); },
         {"diff", "--patch", "RAST.DAT", "B.DAT", "-o", "B.DAT"},
         "rastdat: B.DAT: cannot write: it is the data file B.DAT itself"},
        {"patch over its A", [](const temp_dir& d) { write_bytes(d / "B.DAT", sound_with_unit_cost(9)); },
         {"diff", "--patch", "RAST.DAT", "B.DAT", "-o", "RAST.DAT"},
         "rastdat: RAST.DAT: cannot write: it is the data file RAST.DAT itself"},
        {"patch over its A through a symlink",
         [](const temp_dir& d) {
             // B differs from A, so there is a patch to write and the refusal cannot come from an
             // empty diff.
             write_bytes(d / "B.DAT", sound_with_unit_cost(9));
             // The link's target is relative, so it resolves within the temporary directory.
             // Opening mod.json for writing would follow the link and truncate RAST.DAT, one of
             // the diff's own inputs.
             std::filesystem::create_symlink("RAST.DAT", d / "mod.json");
         },
         {"diff", "--patch", "RAST.DAT", "B.DAT", "-o", "mod.json"},
         "rastdat: mod.json: cannot write: it is the data file RAST.DAT itself"},
        {"merge with a patch for THEIRS",
         [](const temp_dir& d) {
             // BASE has the same content as RAST.DAT, which leaves the kind of file given for
             // THEIRS as the one thing to refuse.
             write_bytes(d / "BASE.DAT", sound());
             write_bytes(d / "B.DAT", sound_with_unit_cost(9));
             // diff prints the patch on standard output when no -o is given. Its status is not
             // checked here, and 1 is the normal answer for files that differ.
             write_text(d / "mod.json", rastdat(d, {"diff", "--patch", "BASE.DAT", "B.DAT"}).out);
         },
         {"merge", "BASE.DAT", "RAST.DAT", "mod.json"},
         "rastdat: mod.json: not a data file: JSON text (apply takes a patch, import an export)"},
        {"merge with a text file for THEIRS",
         [](const temp_dir& d) {
             // BASE is a proper data file, so the message has to be about notes.txt.
             write_bytes(d / "BASE.DAT", sound());
             // At 3001 bytes the text is well past the 206-byte header, so it is refused for being
             // text and not for being short.
             write_text(d / "notes.txt", std::string(3000, 'x') + "\n");
         },
         {"merge", "BASE.DAT", "RAST.DAT", "notes.txt"}, "rastdat: notes.txt: not a data file: it is text"},
        {"merge with a directory for BASE", [](const temp_dir& d) { std::filesystem::create_directory(d / "sub"); },
         {"merge", "sub", "RAST.DAT", "RAST.DAT"}, "rastdat: sub: cannot read: Is a directory"},
        {"import into a file shorter than the header",
         [](const temp_dir& d) {
             // The export is a valid input for import, which leaves the length of SHORT.DAT as the
             // reason to refuse.
             write_text(d / "in.json", rastdat(d, {"export"}).out);
             // Bytes of value 1 are not text, so this row gets the message about length and not
             // the one about text; 100 is below the 206 of the header.
             write_bytes(d / "SHORT.DAT", std::vector<uint8_t>(100, 1));
         },
         {"import", "in.json", "SHORT.DAT"},
         "rastdat: SHORT.DAT: not a data file: 100 bytes, shorter than a data file's 206-byte header"},
        {"set on a CSV", [](const temp_dir& d) { write_text(d / "x.csv", rastdat(d, {"export", "--format", "csv"}).out); },
         {"set", "x.csv", "american:1", "SAFETY=3"}, "rastdat: x.csv: not a data file: it is text"},
        {"show of a path that is no file", [](const temp_dir&) {}, {"show", "./nosuch.dat"},
         "rastdat: ./nosuch.dat: cannot read: No such file or directory"},
        {"set of standard input", [](const temp_dir&) {}, {"set", "-", "american:1", "SAFETY=3"},
         "rastdat: -: standard input cannot be written back: name the data file (./- for a file named -)"},
        {"a million digits in a patch",
         [](const temp_dir& d) {
             // The text before the digits is 130 characters, so the digits end at column 1000130
             // and the parser notices the overflow on the character after them, 1000131. Its
             // message is 25 characters up to the opening quote, a million digits and a closing
             // quote, 1000026 in all. rastdat shows the first 200 of these, which is 25 and then
             // 175 digits.
             write_text(d / "big.json", R"({"format": "rastdat-patch", "version": 1, "records": [{"side": "american", )"
                                        R"("position": 1, "changes": {"SAFETY": {"old": 1, "new": )" +
                                            std::string(1000000, '7') + "}}}]}");
         },
         {"apply", "big.json"},
         "rastdat: big.json: line 1, column 1000131: number overflow parsing '" + std::string(175, '7') +
             "... (1000026 characters)"},
        {"diff of a missing file", [](const temp_dir&) {}, {"diff", "RAST.DAT", "NONE"},
         "rastdat: NONE: cannot read: No such file or directory"},
        {"check of a missing file", [](const temp_dir&) {}, {"check", "NONE"},
         "rastdat: NONE: cannot read: No such file or directory"},
        {"name with escapes, shown safely", [](const temp_dir&) {}, {"set", "RAST.DAT", "\x1b[2J", "SAFETY=1"},
         "rastdat: RAST.DAT: record \"\\x1b[2J\": no record has that name (name a record as american:N or soviet:N)"},
    };
    // The checks are EXPECT and not ASSERT, so one failing row does not hide the rows after it;
    // SCOPED_TRACE puts the row's name on each failure.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir dir;
        // This comes before setup, since several setups export RAST.DAT, link to it or compare it
        // with another file.
        write_bytes(dir / "RAST.DAT", sound());
        r.setup(dir);
        // Listed after setup, so that the files a row makes for itself count as expected and only
        // what rastdat adds or removes shows as a difference.
        const auto files = list_dir(dir.path());
        const auto res = rastdat(dir, r.args);
        EXPECT_EQ(res.status, 2);
        // Comparing the whole stream, with one line end added, also fails on a second line or a
        // stray warning.
        EXPECT_EQ(res.err, r.message + "\n");
        EXPECT_EQ(res.out, "");
        // sound() builds the same bytes on each call, so it can stand for the content before the
        // run. In the rows with a link this also shows that nothing was written through it.
        EXPECT_EQ(read_bytes(dir / "RAST.DAT"), sound());
        EXPECT_EQ(list_dir(dir.path()), files) << "no file made or left behind";
    }
}

// The values index the figures table (figures[r.f]), so their order has to match the table's,
// which is also the order of the labels in the "no such figure" message above. A figure put in the
// middle of one has to go in the same place in the other.
enum fig { progcost, unitcost, rdcost, safety, maxrd, maxsafe, weight, payload };

// Sets one figure per row and reads it back from the file. The rows sit on the edges of each
// kind's range: the last value that fits is stored exactly, and the next one beyond it is refused
// with the file unchanged.
TEST(RastdatCli, SetOnEachKindOfFigure)
{
    // record is what the command line is given and index is the same record's place in sys; the
    // two are written by hand and have to agree. american:1 is 0 but american:18 is 18, so the
    // place is not simply the position less one. value is 32 bits wide so that it can hold numbers
    // such as 32768 that the file cannot.
    struct row {
        const char* what;
        std::string record;
        int16_t index;
        fig f;
        int32_t value;
        bool fits;
    };
    // PROGRAM COST takes two signed bytes in american 2 but one unsigned byte in row 18. So 255
    // fits there and -1 does not, while 32768 is the first value too high for american 2.
    const row rows[] = {
        {"one byte, signed, lowest", "american:1", 0, unitcost, -128, true},
        {"one byte, signed, highest", "soviet:21", 41, safety, 127, true},
        {"one byte, signed, too high", "american:1", 0, maxsafe, 128, false},
        {"one byte, signed, too low", "american:1", 0, maxrd, -129, false},
        {"two bytes, lowest", "american:2", 1, weight, -32768, true},
        {"two bytes, highest", "american:4", 3, payload, 32767, true},
        {"two bytes, too high", "american:2", 1, progcost, 32768, false},
        {"row 18 one-byte unsigned, highest", "american:18", 18, progcost, 255, true},
        {"row 18 one-byte unsigned, zero", "american:18", 18, progcost, 0, true},
        {"row 18 one-byte unsigned, too high", "american:18", 18, progcost, 256, false},
        {"row 18 one-byte unsigned, negative", "american:18", 18, progcost, -1, false},
        {"by a unique name", "ONLYONE", 1, rdcost, 9, true},
        {"soviet, row 19", "soviet:20", 40, weight, 1000, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir dir;
        write_bytes(dir / "RAST.DAT", sound());
        // The label comes from the same table that gives the figure's layout, so the argument
        // becomes, for example, "UNIT COST=-128", passed as one argument with its space.
        const std::string label = figures[r.f].label;
        const auto res = rastdat(dir, {"set", "RAST.DAT", r.record, label + "=" + std::to_string(r.value)});
        EXPECT_EQ(res.status, r.fits ? 0 : 2) << res.err;
        if (r.fits) {
            // figure_in loads the changed file into sys, so the old value cannot be taken from
            // there afterwards without loading sound() again.
            EXPECT_EQ(figure_in(dir / "RAST.DAT", r.index, label), r.value);
            // Nothing else changed: setting it back gives the file again.
            decode(sound());
            // The value the figure had before the run, read from the freshly decoded sound().
            const int32_t was = read_figure(sys[static_cast<std::size_t>(r.index)], layout_row(r.index), figures[r.f]);
            EXPECT_EQ(rastdat(dir, {"set", "RAST.DAT", r.record, label + "=" + std::to_string(was)}).status, 0);
            // A comparison of whole files finds a change to any other byte. On american 4, MAX
            // PAYLOAD 32767 also puts 127 into the byte it shares with R&D COST; setting the old
            // payload writes both of its bytes and so brings R&D COST back too.
            EXPECT_EQ(read_bytes(dir / "RAST.DAT"), sound());
        } else {
            // A fragment is enough here, since the full wording for both signed widths is compared
            // in BadInputIsOneLineStatus2AndNothingWritten.
            EXPECT_NE(res.err.find("does not fit"), std::string::npos) << res.err;
            EXPECT_EQ(read_bytes(dir / "RAST.DAT"), sound());
        }
    }
}

// Covers two assignments in one run, then a figure whose change moves another figure of the same
// record.
TEST(RastdatCli, SetNameAndSharedByte)
{
    temp_dir dir;
    write_bytes(dir / "RAST.DAT", sound());
    // The name is given in lower case and is expected in capitals below, so set accepts either
    // case and stores capitals.
    auto res = rastdat(dir, {"set", "RAST.DAT", "soviet:3", "name=nuvo", "SAFETY=7"});
    ASSERT_EQ(res.status, 0) << res.err;
    decode(read_bytes(dir / "RAST.DAT"));
    // soviet:3 is index 23, as 21 american records come first, and its layout row is 2.
    EXPECT_EQ(name_of(23), "NUVO");
    EXPECT_EQ(read_figure(sys[23], 2, figures[safety]), 7);
    // MAX PAYLOAD alone on american 4 moves R&D COST, which shares its high byte; set says so.
    res = rastdat(dir, {"set", "RAST.DAT", "american:4", "R&D COST=3"});
    EXPECT_EQ(res.status, 0);
    // 2000 is 0x07D0. Its high byte 7 goes into the byte that R&D COST shares, so the 3 set just
    // before becomes 7. With only one of the two figures given there is nothing to disagree with,
    // so this is a note and status 0 and not a refusal.
    res = rastdat(dir, {"set", "RAST.DAT", "american:4", "MAX PAYLOAD=2000"});
    EXPECT_EQ(res.status, 0);
    // name_of reads the records decoded after the first set. They are older than the file by now,
    // but the runs since then changed figures only, so the name still holds.
    EXPECT_EQ(res.err, "rastdat: note: AMERICAN 4 " + name_of(3) +
                           ": R&D COST now 7 (it shares a byte with a changed figure)\n");
    EXPECT_EQ(figure_in(dir / "RAST.DAT", 3, "MAX PAYLOAD"), 2000);
}

// A save that renamed a new file over RAST.DAT would replace the link with a plain file, and a new
// file would not have the old one's mode. This checks that neither happens.
TEST(RastdatCli, ImportKeepsModeAndWritesThroughASymlink)
{
    temp_dir dir;
    write_bytes(dir / "real.dat", sound());
    ::chmod((dir / "real.dat").c_str(), 0640);
    std::filesystem::create_symlink("real.dat", dir / "RAST.DAT");
    // The export is read through the link too, as real.dat has no other name in this directory.
    write_text(dir / "in.json", edited_export(dir, "\"UNIT COST\": 28", "\"UNIT COST\": 29"));
    // No data file is named, so import works on RAST.DAT in the current directory, which is the
    // link.
    const auto res = rastdat(dir, {"import", "in.json"});
    ASSERT_EQ(res.status, 0) << res.err;
    // is_symlink looks at the link itself and does not follow it.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "RAST.DAT"));
    EXPECT_EQ(figure_in(dir / "real.dat", 0, "UNIT COST"), 29);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real.dat").c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions with the set-id and
    // sticky bits, so an extra bit there would fail as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A change keeps the old file as FILE.bak (beside the file a symlink points
// to); a run that changes nothing writes nothing.
TEST(RastdatCli, BackupWhenTheContentChanges)
{
    temp_dir dir;
    write_bytes(dir / "real.dat", sound());
    std::filesystem::create_symlink("real.dat", dir / "RAST.DAT");
    // 28 is the value the figure already has, so the run succeeds without a change to save.
    auto res = rastdat(dir, {"set", "RAST.DAT", "american:1", "UNIT COST=28"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(list_dir(dir.path()), (std::set<std::string>{"RAST.DAT", "real.dat"})) << "no change, no write";
    res = rastdat(dir, {"set", "RAST.DAT", "american:1", "UNIT COST=30"});
    EXPECT_EQ(res.status, 0) << res.err;
    // The backup takes its name from the file the link points to: real.dat.bak, not RAST.DAT.bak.
    EXPECT_EQ(list_dir(dir.path()), (std::set<std::string>{"RAST.DAT", "real.dat", "real.dat.bak"}));
    EXPECT_EQ(read_bytes(dir / "real.dat.bak"), sound());
    EXPECT_EQ(figure_in(dir / "real.dat", 0, "UNIT COST"), 30);
    // An import that changes the file again: the backup is the file before it.
    const auto before = read_bytes(dir / "real.dat");
    // The text to find is 30 now, because the set above has already changed the file.
    write_text(dir / "in.json", edited_export(dir, "\"UNIT COST\": 30", "\"UNIT COST\": 31"));
    res = rastdat(dir, {"import", "in.json"});
    EXPECT_EQ(res.status, 0) << res.err;
    // There is one backup and each change replaces it: it now holds the file with UNIT COST 30,
    // and the one with 28 is gone.
    EXPECT_EQ(read_bytes(dir / "real.dat.bak"), before);
    EXPECT_EQ(figure_in(dir / "real.dat", 0, "UNIT COST"), 31);
}

// Compares the two ways out of export, then sends one through a pipe into import and checks the
// file that results.
TEST(RastdatCli, ExportToAFileOrThroughAPipe)
{
    temp_dir dir;
    write_bytes(dir / "RAST.DAT", *rastgen::variant("boosters", 2));
    write_bytes(dir / "OTHER.DAT", sound());
    // The first run names no file and the second names RAST.DAT, so the default is checked along
    // with -o. The csv pass writes over the x.out of the json pass, which is allowed because x.out
    // is not the data file.
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        const auto out = rastdat(dir, {"export", "--format", format});
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(rastdat(dir, {"export", "RAST.DAT", "--format", format, "-o", "x.out"}).status, 0);
        EXPECT_EQ(read_text(dir / "x.out"), out.out);
    }
    // export | import -: the other file becomes what the editor saves for this one.
    const auto res = run_binary("/bin/sh", dir.path().string(),
                                {"-c", "\"$0\" export | \"$0\" import - OTHER.DAT", bin});
    EXPECT_EQ(res.status, 0) << res.err;
    // The expected bytes are the generated file decoded and encoded again, not the generated file
    // itself. The diff below ends with 1 because those two differ.
    decode(*rastgen::variant("boosters", 2));
    EXPECT_EQ(read_bytes(dir / "OTHER.DAT"), encode());
    EXPECT_EQ(rastdat(dir, {"diff", "RAST.DAT", "OTHER.DAT"}).status, 1);
    EXPECT_EQ(rastdat(dir, {"check", "OTHER.DAT"}).status, 0);
}

// On Linux, /dev/full accepts an open and fails each write with "no space left". Only standard
// output is redirected, so the message still arrives on standard error.
TEST(RastdatCli, OutputThatCannotBeWrittenIsTrouble)
{
    temp_dir dir;
    write_bytes(dir / "RAST.DAT", sound());
    for (const char* cmd : {"show", "export", "check"}) {
        SCOPED_TRACE(cmd);
        const auto res = run_binary("/bin/sh", dir.path().string(), {"-c", "\"$0\" $1 >/dev/full", bin, cmd});
        // Status 2 keeps trouble apart from the 1 that diff uses for files that differ, so a
        // script cannot take a lost report for an answer.
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.err, "rastdat: standard output: cannot write\n");
    }
}

// A write past the file-size limit (ulimit -f, in 512-byte blocks) fails
// with a message; it does not kill the program, and the data file stays.
TEST(RastdatCli, AWriteOverTheFileSizeLimitIsTrouble)
{
    // args is pasted into the shell command unquoted and split at its spaces, so no single
    // argument may hold one. Here message includes its line end, unlike in the first table.
    struct row {
        const char* what;
        const char* args;
        std::string message;
    };
    const row rows[] = {
        {"export", "export -o out.json", "rastdat: out.json: cannot write: File too large\n"},
        {"set", "set RAST.DAT american:1 name=OTHER", "rastdat: RAST.DAT: cannot write: File too large; it is unchanged\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir dir;
        write_bytes(dir / "RAST.DAT", sound());
        const auto files = list_dir(dir.path());
        // Going over the limit raises SIGXFSZ, whose default action ends the process; the write
        // returns "File too large" only when the signal is ignored or handled. RAST.DAT is written
        // before the limit applies, and exec makes the status seen here rastdat's own.
        const auto res =
            run_binary("/bin/sh", dir.path().string(), {"-c", std::string("ulimit -f 1; exec \"$0\" ") + r.args, bin});
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.err, r.message);
        EXPECT_EQ(read_bytes(dir / "RAST.DAT"), sound());
        // For export this means that the part of out.json already written is gone; for set, that
        // neither a temporary file nor a backup stays.
        EXPECT_EQ(list_dir(dir.path()), files) << "no file made or left behind";
    }
}

// Names are data from a file: no byte of one reaches the terminal raw.
TEST(RastdatCli, NoControlBytesReachTheTerminal)
{
    temp_dir dir;
    // The names are put into the records directly because set takes letters only and would refuse
    // them.
    decode(sound());
    // ESC ] 2 ; ... BEL sets a terminal's window title, and 0x9b is the one-byte form of ESC [.
    // The name below, ESC [2J, clears the screen.
    set_name(0, "\x1b]2;X\x07\x9b");
    set_name(1, "\x1b[2J");
    // encode has to run before the next line, because sound() there loads other records over these
    // names.
    write_bytes(dir / "RAST.DAT", encode());
    write_bytes(dir / "B.DAT", sound());
    // Statuses are not compared, since the list mixes runs that succeed, runs that find
    // differences and runs that fail. The last one brings the escape in as a file name instead of
    // a record's name.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"show"}, {"show", "american:1"}, {"diff", "RAST.DAT", "B.DAT"}, {"check", "--json"}, {"check"}, {"export", "--format", "csv"},
             {"export"}, {"set", "RAST.DAT", "nope", "SAFETY=1"}, {"check", "\x1b[2J"}}) {
        SCOPED_TRACE(args[0]);
        const auto res = rastdat(dir, args);
        for (const std::string* s : {&res.out, &res.err})
            for (const char c : *s)
                EXPECT_TRUE(c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7f)) << "byte " << int(uint8_t(c));
    }
    // The table cuts a long safe form; one record shows it whole.
    EXPECT_NE(rastdat(dir, {"show"}).out.find("\\x1b]2;X\\x07\\~"), std::string::npos);
    // The seven bytes of the name become 16 characters, as three of them take four each. The table
    // keeps 12 and ends with \~, which makes 14, the longest a name can be.
    EXPECT_NE(rastdat(dir, {"show", "american:1"}).out.find("\\x1b]2;X\\x07\\x9b"), std::string::npos);
}

TEST(RastdatCli, HelpOnEveryCommandAndVersion)
{
    // The directory stays empty, so help and version have to work without a data file.
    temp_dir dir;
    for (const char* cmd : {"show", "export", "import", "diff", "check", "set"}) {
        SCOPED_TRACE(cmd);
        const auto res = rastdat(dir, {cmd, "--help"});
        EXPECT_EQ(res.status, 0);
        EXPECT_NE(res.out.find("Usage:"), std::string::npos);
        EXPECT_NE(res.out.find(cmd), std::string::npos);
    }
    const auto help = rastdat(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* cmd : {"show", "export", "import", "diff", "check", "set"})
        EXPECT_NE(help.out.find(cmd), std::string::npos) << cmd;
    const auto v = rastdat(dir, {"--version"});
    EXPECT_EQ(v.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(v.out.rfind("rastdat ", 0), 0u);
    // No command at all is an error of use and not a request for help, hence 2 and not 0.
    EXPECT_EQ(rastdat(dir, {}).status, 2);
}

}  // namespace
