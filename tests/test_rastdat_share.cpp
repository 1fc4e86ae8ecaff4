// SPDX-License-Identifier: MIT
// Sharing mods through the real binary: diff --patch, apply (conflicts,
// --force, bad patches, two patches), merge as git's merge driver, the data
// file read from standard input, and git's textconv and merge driver set up
// with the lines the README and the man page give.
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

run_result shell(const temp_dir& dir, const std::string& script)
{
    // sh -c takes the first argument after the script as $0, so bin ends up there and scripts call
    // the binary as "$0". The double quotes around it in the scripts keep a path with spaces in
    // one piece.
    return run_binary("/bin/sh", dir.path().string(), {"-c", script, bin}, std::chrono::seconds(30));
}

// The lookup's result is dereferenced unchecked, so label has to be the exact label of an existing
// figure.
const figure& fig(std::string_view label) { return *figure_by_label(label); }

// Decodes file into the shared records first, so whatever was loaded before is gone: call it after
// an edit has been encoded, not in the middle of one. index counts from 0, so 1 is american 2.
int32_t figure_of(const std::vector<uint8_t>& file, int16_t index, std::string_view label)
{
    decode(file);
    return read_figure(sys[static_cast<std::size_t>(index)], layout_row(index), fig(label));
}

// A saved base file and edits of it.
std::vector<uint8_t> base_file()
{
    // The two figures set below give the tests known old values: american 2's UNIT COST is 11 and
    // record 30's SAFETY is 20. The expected messages ("changes 11 to 15") and the merge table
    // depend on them.
    decode(*rastgen::variant("sound", 3));
    store_figure(sys[1], 1, fig("UNIT COST"), 11);
    store_figure(sys[30], layout_row(30), fig("SAFETY"), 20);
    return encode();
}

// Loads the base afresh before each edit, so edits never pile up from one call to the next. edit
// takes no arguments: it changes the loaded records in place, and encode() then turns them into a
// file.
std::vector<uint8_t> edited(const std::function<void()>& edit)
{
    decode(base_file());
    edit();
    return encode();
}

// Gives back an edit rather than making one: nothing is stored until the result is called, by
// edited() or from inside another edit. That lets the tables below hold edits as values.
auto unit_cost(int v)
{
    return [v] { store_figure(sys[1], 1, fig("UNIT COST"), static_cast<uint32_t>(v)); };
}

TEST(RastdatShare, DiffPatchThenApplyGivesBsBytes)
{
    const auto names = rastgen::variant_names();
    for (std::size_t k = 0; k < names.size(); ++k) {
        const auto a = *rastgen::variant(names[k], 1);
        // The partner is the variant three places on, wrapping round at the end of the list. A
        // uses seed 1 and B seed 2, so the two are drawn with different seeds even where the names
        // would coincide.
        const auto b = *rastgen::variant(names[(k + 3) % names.size()], 2);
        SCOPED_TRACE(std::string(names[k]) + " -> " + std::string(names[(k + 3) % names.size()]));
        temp_dir dir;
        write_bytes(dir / "A.DAT", a);
        write_bytes(dir / "B.DAT", b);
        auto res = rastdat(dir, {"diff", "--patch", "A.DAT", "B.DAT", "-o", "mod.json"});
        EXPECT_EQ(res.status, 1) << res.err;
        res = rastdat(dir, {"apply", "mod.json", "A.DAT"});
        EXPECT_EQ(res.status, 0) << res.err;
        // The file apply writes is compared with B loaded and saved again, not with B's raw bytes,
        // since different bytes can load as the same records. The backup is compared with A's raw
        // bytes, as it has to be the file from before.
        decode(b);
        EXPECT_EQ(read_bytes(dir / "A.DAT"), encode());
        EXPECT_EQ(read_bytes(dir / "A.DAT.bak"), a);
        // Applied twice: nothing changes.
        const auto once = read_bytes(dir / "A.DAT");
        // Every member the patch changes now has its new value already, which counts as done and
        // not as a conflict, hence status 0.
        res = rastdat(dir, {"apply", "mod.json", "A.DAT"});
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(read_bytes(dir / "A.DAT"), once);
    }
}

// diff --patch answers as diff does: 0 the same bytes, 1 they differ
// (also when they differ only in bytes that load the same, with an empty
// patch), 2 trouble.
TEST(RastdatShare, DiffPatchStatusIsDiffs)
{
    temp_dir dir;
    write_bytes(dir / "RAST.DAT", base_file());
    write_bytes(dir / "B.DAT", edited(unit_cost(15)));
    auto first_byte = base_file();
    // Steps over one byte and the name's own bytes from the start of the record. name_of() is
    // given no file, so it relies on the records base_file() has just left loaded; keep the two
    // calls in this order.
    first_byte[testsupport::record_offset(3) + 1 + testsupport::name_of(3).size()] ^= 1;  // american 4's parms[0]
    write_bytes(dir / "SAME.DAT", first_byte);
    struct row {
        const char* b;
        int status;
        bool empty;
    };
    // NONE is never written, so it stands for a file that can't be opened. Its empty flag is not
    // looked at, as the output is checked only when the status isn't 2.
    const row rows[] = {{"RAST.DAT", 0, true}, {"B.DAT", 1, false}, {"SAME.DAT", 1, true}, {"NONE", 2, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.b);
        const auto res = rastdat(dir, {"diff", "--patch", "RAST.DAT", r.b});
        EXPECT_EQ(res.status, r.status) << res.err;
        EXPECT_EQ(rastdat(dir, {"diff", "RAST.DAT", r.b}).status, r.status);
        if (r.status != 2) {
            // Checks both ways: an empty patch must show the empty list, and a patch with changes
            // must not.
            EXPECT_EQ(res.out.find("\"records\": []") != std::string::npos, r.empty) << res.out;
        }
    }
}

TEST(RastdatShare, ApplyConflictsForceAndBadPatches)
{
    // One run of apply in a directory of its own. The patches are made by diffing the base against
    // each B, so they all expect the base's old values, whatever file_edit has done to RAST.DAT.
    struct row {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> mods;  // name, B (each against the base)
        std::function<void()> file_edit;                                 // RAST.DAT: the base, edited so
        std::vector<std::string> args;                                   // after "apply"
        int status;
        std::string err;                      // the whole of stderr
        std::optional<int32_t> unit_cost;     // american 2's UNIT COST after; nullopt: the file unchanged
    };
    // A member is judged by three values. With a patch from 11 to 15, a file with 11 takes 15, a
    // file with 15 is left alone, and a file with 13 is a conflict: status 1 and nothing written.
    // --force writes 15 there, still reports it, and exits 0. A second patch is judged against
    // what the first has left, so 11 to 16 meets 15 and conflicts, and the first patch's change
    // isn't written either. Rows that name no data file work on RAST.DAT.
    const row rows[] = {
        {"old value: taken", {{"m.json", edited(unit_cost(15))}}, [] {}, {"m.json"}, 0, "", 15},
        {"new value already: left", {{"m.json", edited(unit_cost(15))}}, unit_cost(15), {"m.json"}, 0, "", std::nullopt},
        {"other value: conflict", {{"m.json", edited(unit_cost(15))}}, unit_cost(13), {"m.json", "RAST.DAT"}, 1,
         "rastdat: m.json: conflict: american 2: UNIT COST: m.json changes 11 to 15; RAST.DAT has 13\n"
         "rastdat: RAST.DAT: 1 conflict, nothing written (--force makes the patches' values win)\n",
         std::nullopt},
        {"other value, forced", {{"m.json", edited(unit_cost(15))}}, unit_cost(13), {"--force", "m.json"}, 0,
         "rastdat: m.json: override: american 2: UNIT COST: m.json changes 11 to 15; RAST.DAT has 13, now 15\n", 15},
        {"two patches, one member, two values", {{"one.json", edited(unit_cost(15))}, {"two.json", edited(unit_cost(16))}},
         [] {}, {"one.json", "two.json"}, 1,
         "rastdat: two.json: conflict: american 2: UNIT COST: two.json changes 11 to 16; RAST.DAT has 11, 15 after the patches before\n"
         "rastdat: RAST.DAT: 1 conflict, nothing written (--force makes the patches' values win)\n",
         std::nullopt},
        {"two patches, one member, one value", {{"one.json", edited(unit_cost(15))}, {"two.json", edited(unit_cost(15))}},
         [] {}, {"one.json", "two.json"}, 0, "", 15},
        {"bad patch: syntax", {{"m.json", {}}}, [] {}, {"m.json"}, 2,
         "rastdat: m.json: line 1, column 1: syntax error while parsing value - invalid literal; last read: 'x'\n",
         std::nullopt},
        {"bad patch: no such record", {{"m.json", {}}}, [] {}, {"m.json"}, 2,
         "rastdat: m.json: line 1: records[0]: position: soviet has no position 22\n", std::nullopt},
        {"bad patch: value that does not fit", {{"m.json", {}}}, [] {}, {"m.json"}, 2,
         "rastdat: m.json: line 1: records[0] (american 2): UNIT COST: new: 999 does not fit (-128..127)\n",
         std::nullopt},
        {"patch missing", {}, [] {}, {"none.json"}, 2, "rastdat: none.json: cannot read: No such file or directory\n",
         std::nullopt},
        {"a data file whose first byte is {", {{"m.json", edited(unit_cost(15))}}, [] { a1[0] = '{'; },
         {"m.json", "RAST.DAT"}, 0, "", 15},
        {"a data file whose first bytes are white space and {", {{"m.json", edited(unit_cost(15))}},
         [] { std::copy_n(" \n{", 3, a1.begin()); }, {"m.json", "RAST.DAT"}, 0, "", 15},
        {"-- before the data file", {{"m.json", edited(unit_cost(15))}}, [] {}, {"m.json", "--", "RAST.DAT"}, 0, "",
         15},
        {"-- before the patch", {{"m.json", edited(unit_cost(15))}}, [] {}, {"--force", "--", "m.json", "RAST.DAT"}, 0,
         "", 15},
    };
    // Looked up by the row's what, so the keys must match those strings to the letter. A row that
    // misses its key would go on to diff against its empty B and stop at the ASSERT.
    const std::map<std::string, std::string> bad_texts = {
        {"bad patch: syntax", "x"},
        {"bad patch: no such record",
         R"({"format": "rastdat-patch", "version": 1, "records": [{"side": "soviet", "position": 22, "changes": {}}]})"},
        {"bad patch: value that does not fit",
         R"({"format": "rastdat-patch", "version": 1, "records": [{"side": "american", "position": 2, "changes": {"UNIT COST": {"old": 11, "new": 999}}}]})"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir dir;
        const auto base = base_file();
        write_bytes(dir / "BASE.DAT", base);
        for (const auto& [name, b] : r.mods) {
            if (const auto t = bad_texts.find(r.what); t != bad_texts.end()) {
                write_text(dir / name, t->second);
                continue;
            }
            write_bytes(dir / "B.DAT", b);
            // Status 1 says that the files differ. B.DAT is overwritten for each patch, so the
            // patch has to be made before the next round of the loop.
            ASSERT_EQ(rastdat(dir, {"diff", "--patch", "BASE.DAT", "B.DAT", "-o", name}).status, 1);
        }
        // Kept in memory as well as on disk, so that a refused run can be checked byte for byte
        // below.
        const auto file = edited(r.file_edit);
        write_bytes(dir / "RAST.DAT", file);
        std::vector<std::string> args = {"apply"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const auto res = rastdat(dir, args);
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err, r.err);
        // No value means an untouched file and no backup. That covers the refused runs and also
        // the successful one whose file already had the new value.
        if (r.unit_cost) {
            EXPECT_EQ(figure_of(read_bytes(dir / "RAST.DAT"), 1, "UNIT COST"), *r.unit_cost);
        } else {
            EXPECT_EQ(read_bytes(dir / "RAST.DAT"), file);
            EXPECT_FALSE(std::filesystem::exists(dir / "RAST.DAT.bak")) << "nothing written";
        }
    }
}

// merge BASE OURS THEIRS as git runs it: the result in OURS.
TEST(RastdatShare, MergeTakesOneSidedChangesAndKeepsOursOnConflicts)
{
    auto safety = [](int v) { return [v] { store_figure(sys[30], layout_row(30), fig("SAFETY"), static_cast<uint32_t>(v)); }; };
    // Captures copies of both edits, so the result can outlive the arguments. They run in turn on
    // the same loaded records, and both changes land in one file.
    auto both = [](std::function<void()> x, std::function<void()> y) { return [x, y] { x(); y(); }; };
    struct row {
        const char* what;
        std::function<void()> ours, theirs;
        int status;
        int32_t unit_cost, safety;  // after, in OURS
        std::string err;
    };
    // The base has UNIT COST 11 and SAFETY 20, and a side that leaves a figure alone keeps that
    // value. In the last row both sides set SAFETY to 1, which is no conflict; only UNIT COST, 15
    // against 16, is, so ours keeps 15 and the status is 1.
    const row rows[] = {
        {"disjoint", unit_cost(15), safety(40), 0, 15, 40, ""},
        {"theirs only", [] {}, safety(40), 0, 11, 40, ""},
        {"ours only", unit_cost(15), [] {}, 0, 15, 20, ""},
        {"the same change on both", unit_cost(15), unit_cost(15), 0, 15, 20, ""},
        {"a conflict and a clean change", both(unit_cost(15), safety(1)), both(unit_cost(16), safety(1)), 1, 15, 1,
         "rastdat: merge: conflict: american 2: UNIT COST: theirs changes 11 to 16; ours has 15 (kept)\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        temp_dir dir;
        write_bytes(dir / "O", base_file());
        write_bytes(dir / "A", edited(r.ours));
        write_bytes(dir / "B", edited(r.theirs));
        const auto res = rastdat(dir, {"merge", "O", "A", "B"});
        EXPECT_EQ(res.status, r.status);
        EXPECT_EQ(res.err, r.err);
        // The result is read from A, the file merge was given as ours; O and B are only its input.
        const auto merged = read_bytes(dir / "A");
        EXPECT_EQ(figure_of(merged, 1, "UNIT COST"), r.unit_cost);
        EXPECT_EQ(figure_of(merged, 30, "SAFETY"), r.safety);
        EXPECT_EQ(list_dir(dir.path()), (std::set<std::string>{"A", "B", "O"})) << "no backup beside git's file";
    }
}

// Disjoint changes: merge gives the bytes that applying both patches gives.
TEST(RastdatShare, MergeOfDisjointChangesEqualsApplyingBothPatches)
{
    temp_dir dir;
    write_bytes(dir / "O", base_file());
    // The two sides touch different things: here a name, a byte of a1 and a parameter byte, in B a
    // figure of another record and the tail. With nothing in common, no conflict can arise.
    write_bytes(dir / "A", edited([] {
        set_name(2, "OURNAME");
        a1[3] ^= 1;
        sys[0].parms[2] ^= 4;
    }));
    write_bytes(dir / "B", edited([] {
        store_figure(sys[25], layout_row(25), fig("WEIGHT"), 1234);
        tail = {1, 2, 3};
    }));
    write_bytes(dir / "F", base_file());
    ASSERT_EQ(rastdat(dir, {"diff", "--patch", "O", "A", "-o", "a.json"}).status, 1);
    ASSERT_EQ(rastdat(dir, {"diff", "--patch", "O", "B", "-o", "b.json"}).status, 1);
    ASSERT_EQ(rastdat(dir, {"apply", "a.json", "b.json", "F"}).status, 0);
    // Has to come after both diffs: merge writes its result into A, and a patch taken from A
    // afterwards would carry B's changes too.
    const auto res = rastdat(dir, {"merge", "O", "A", "B"});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(read_bytes(dir / "A"), read_bytes(dir / "F"));
}

// `-` reads the data file from standard input: as `git show REV:RAST.DAT | rastdat show -`.
TEST(RastdatShare, DashReadsTheDataFileFromStandardInput)
{
    temp_dir dir;
    write_bytes(dir / "RAST.DAT", *rastgen::variant("trailing", 2));
    write_bytes(dir / "B.DAT", base_file());
    struct row {
        const char* piped;
        const char* named;
    };
    const row rows[] = {
        {"show -", "show RAST.DAT"},
        {"export -", "export RAST.DAT"},
        {"export --format csv -", "export --format csv RAST.DAT"},
        {"check -", "check RAST.DAT"},
        {"diff B.DAT -", "diff B.DAT RAST.DAT"},
        {"diff --patch - B.DAT", "diff --patch RAST.DAT B.DAT"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.piped);
        // r.piped is left unquoted so that the shell splits it into separate arguments. The
        // redirection feeds the same file that the named form opens itself.
        const auto piped = shell(dir, std::string("\"$0\" ") + r.piped + " < RAST.DAT");
        const auto named = shell(dir, std::string("\"$0\" ") + r.named);
        // Compared with each other and not with 0, since the diff rows exit 1 when the files
        // differ.
        EXPECT_EQ(piped.status, named.status) << piped.err;
        std::string want = named.out;
        // The output of check starts with the file's name, and RAST.DAT is 8 characters long, so
        // just that name is swapped.
        if (std::string(r.piped) == "check -")  // check names what it read
            want.replace(0, 8, "standard input");
        EXPECT_EQ(piped.out, want);
        // Two runs that both failed without output would otherwise count as equal.
        EXPECT_FALSE(piped.out.empty());
    }
}

// The lines the README gives to set git up (the indented block after "In
// the repository:"), and the man page's (its .Dl lines of git's settings),
// unescaped.
std::vector<std::string> readme_git_lines()
{
    const std::string text = read_text(std::string(RASTEDIT_SOURCE_DIR) + "/README.md");
    const std::string intro = "In the repository:\n\n";
    std::vector<std::string> lines;
    const auto at = text.find(intro);
    // An empty list makes the caller's size check fail, so a reworded README shows up there.
    if (at == std::string::npos)
        return lines;
    std::istringstream in(text.substr(at + intro.size()));
    // Stops at the first line not indented by four spaces, a blank one included, so the block must
    // have no gaps.
    for (std::string line; std::getline(in, line) && line.starts_with("    ");)
        lines.push_back(line.substr(4));
    return lines;
}

std::vector<std::string> man_git_lines()
{
    std::istringstream in(read_text(std::string(RASTEDIT_SOURCE_DIR) + "/rastdat/rastdat.1.in"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The page's other .Dl lines are passed over; only the attributes line and the git config
        // lines are wanted.
        if (!line.starts_with(".Dl ") || (line.find("diff=rastdat") == std::string::npos &&
                                          line.find("git config") == std::string::npos))
            continue;
        std::string plain;
        // Starts after ".Dl " and undoes four roff escapes; others would be copied as they stand.
        // Each branch skips one character less than the escape's length, because the loop's ++i
        // takes the last: \(dq is four characters, so i += 3. \& prints nothing and so adds
        // nothing.
        for (std::size_t i = 4; i < line.size(); ++i) {
            if (line.compare(i, 4, "\\(dq") == 0) {
                plain += '"';
                i += 3;
            } else if (line.compare(i, 4, "\\(aq") == 0) {
                plain += '\'';
                i += 3;
            } else if (line.compare(i, 2, "\\e") == 0) {
                plain += '\\';
                ++i;
            } else if (line.compare(i, 2, "\\&") == 0) {
                ++i;
            } else {
                plain += line[i];
            }
        }
        lines.push_back(plain);
    }
    return lines;
}

// git set up with the README's lines as they stand, rastdat on the PATH:
// `git diff` shows a byte no figure shows and the tail; `git merge` takes
// both branches' changes, and on a member both changed differently exits 1
// with rastdat's line and ours kept.
TEST(RastdatShare, GitDiffShowsHiddenBytesAndMergeCombinesBranches)
{
    const auto readme = readme_git_lines();
    const auto man = man_git_lines();
    // Asserted because the lines are indexed below. The first README line wraps the page's
    // attributes line in an echo into .gitattributes; the other four must be the same in both.
    ASSERT_EQ(readme.size(), 5u);
    ASSERT_EQ(man.size(), 5u);
    EXPECT_EQ(readme[0], "echo '" + man[0] + "' >> .gitattributes");
    for (std::size_t i = 1; i < man.size(); ++i)
        EXPECT_EQ(readme[i], man[i]);
    // HOME in the test directory and GIT_CONFIG_NOSYSTEM keep the machine's own git settings out.
    // The binary's directory goes first on PATH, as the README's lines call rastdat by its bare
    // name. The branch name is fixed because the merge script checks out main.
    std::string setup = "set -e; export HOME=\"$PWD\" GIT_CONFIG_NOSYSTEM=1 PATH=\"$(dirname \"$0\"):$PATH\"; "
                        "git init -q -b main . && git config user.name Tester && "
                        "git config user.email tester@example.org";
    for (const auto& line : readme)
        setup += " && " + line;
    // The base commit takes in everything in the directory: .gitattributes, RAST.DAT and the
    // edited copies, which therefore exist on both branches when they are copied over RAST.DAT.
    setup += " && git add . && git commit -qm base; ";

    temp_dir dir;
    write_bytes(dir / "RAST.DAT", base_file());
    // A byte no figure shows (american 1's byte 2) and the tail.
    write_bytes(dir / "EDIT.DAT", edited([] {
        sys[0].parms[2] ^= 0x10;
        tail = {0xab};
    }));
    auto res = shell(dir, setup + "cp EDIT.DAT RAST.DAT && git diff RAST.DAT");
    // git diff exits 0 even when it shows changes, unless told otherwise with --exit-code, so this
    // only says that the script ran.
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_NE(res.out.find("+  \"tail\": \"ab\""), std::string::npos) << res.out;
    EXPECT_NE(res.out.find("+      \"bytes\": "), std::string::npos) << res.out;
    // The hunk of american 1's bytes is headed by its name.
    decode(base_file());
    // The line break in the pattern pins the end of the heading: nothing may follow the name's
    // closing quote.
    EXPECT_NE(res.out.find("@@ \"name\": \"" + testsupport::name_of(0) + "\"\n"), std::string::npos) << res.out;

    // Both branches change RAST.DAT after the base commit. If only one did, git would take that
    // side's file and never call the merge driver. The merge comes last, so its status is the
    // script's.
    const std::string branches = "git checkout -qb theirs && cp THEIRS.DAT RAST.DAT && git commit -qam theirs && "
                                 "git checkout -q main && cp OURS.DAT RAST.DAT && git commit -qam ours && "
                                 "git merge -q --no-edit theirs";
    temp_dir repo;
    write_bytes(repo / "RAST.DAT", base_file());
    write_bytes(repo / "OURS.DAT", edited(unit_cost(15)));
    write_bytes(repo / "THEIRS.DAT", edited([] { store_figure(sys[30], layout_row(30), fig("SAFETY"), 40); }));
    res = shell(repo, setup + branches);
    ASSERT_EQ(res.status, 0) << res.err;
    const auto merged = read_bytes(repo / "RAST.DAT");
    EXPECT_EQ(figure_of(merged, 1, "UNIT COST"), 15);
    EXPECT_EQ(figure_of(merged, 30, "SAFETY"), 40);

    temp_dir clash;
    write_bytes(clash / "RAST.DAT", base_file());
    write_bytes(clash / "OURS.DAT", edited(unit_cost(15)));
    write_bytes(clash / "THEIRS.DAT", edited([] {
        // Builds the edit and calls it at once, as this lambda is itself the edit.
        unit_cost(16)();
        store_figure(sys[30], layout_row(30), fig("SAFETY"), 40);
    }));
    res = shell(clash, setup + branches);
    EXPECT_EQ(res.status, 1);
    EXPECT_NE(res.err.find("rastdat: merge: conflict: american 2: UNIT COST: theirs changes 11 to 16; ours has 15 "
                           "(kept)\n"),
              std::string::npos)
        << res.err;
    // A conflict doesn't undo the rest of the merge: ours keeps 15 for UNIT COST, while SAFETY,
    // which only theirs changed, still becomes 40.
    const auto kept = read_bytes(clash / "RAST.DAT");
    EXPECT_EQ(figure_of(kept, 1, "UNIT COST"), 15);
    EXPECT_EQ(figure_of(kept, 30, "SAFETY"), 40);

    // A branch whose RAST.DAT was cut short: the driver refuses it, git
    // stops with a conflict, and ours stays as it was.
    temp_dir cut;
    const auto whole = base_file();
    write_bytes(cut / "RAST.DAT", whole);
    write_bytes(cut / "OURS.DAT", edited(unit_cost(15)));
    // The base file has to be longer than 1500 bytes for this range to be valid.
    write_bytes(cut / "THEIRS.DAT", std::vector<uint8_t>(whole.begin(), whole.begin() + 1500));
    res = shell(cut, setup + branches);
    EXPECT_NE(res.status, 0);
    // git hands the driver temporary files with names of this form, so the message names one of
    // those and not THEIRS.DAT.
    EXPECT_NE(res.err.find("rastdat: .merge_file_"), std::string::npos) << res.err;
    EXPECT_NE(res.err.find(": not merged: the file ends inside "), std::string::npos) << res.err;
    EXPECT_NE(res.out.find("CONFLICT"), std::string::npos) << res.out;
    // edited() gives the same bytes each time it is called with the same edit, so ours can be
    // built again here for the comparison.
    EXPECT_EQ(read_bytes(cut / "RAST.DAT"), edited(unit_cost(15)));
}

}  // namespace
