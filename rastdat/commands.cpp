/*
 * Carries out the commands that show, export, import, compare, check and edit a data file. Each
 * one loads its file into the global record table and blocks (sys, a1 to a3, tail), so a second
 * load replaces the first and whatever is still needed has to be copied out before it. The editing
 * commands keep the bytes as read, change the table in memory, encode it and write only if the
 * result differs from those bytes. A failure ends the command through one reporting function that
 * also supplies the exit status.
 */
#include "rastdat/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/records.h"
#include "datafile/format.h"
#include "datafile/safe_file.h"
#include "rastdat/data.h"
#include "rastdat/export.h"
#include "rastdat/import.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// One line on stderr: the program, the file, the reason.
int trouble(std::ostream& err, const std::string& file, const std::string& why)
{
    // Returning the status from here lets a command report and leave in one statement, `return
    // trouble(...)`.
    err << "rastdat: " << safe(file) << ": " << why << "\n";
    return status_trouble;
}

// The 42 records are split in half: 0 to 20 are American, 21 to 41 Soviet, so 20 still gives
// AMERICAN.
std::string side_upper(int16_t index) { return index > 20 ? "SOVIET" : "AMERICAN"; }

// "AMERICAN 3 FOO", as a modder reads it.
std::string record_title(int16_t index, const systems& s)
{
    // A record with an empty name gets its side and position alone, with no trailing space.
    const std::string t = side_upper(index) + " " + position_text(index);
    const auto name = name_bytes(s);
    return name.empty() ? t : t + " " + safe(name);
}

// Lists at most 12 offsets to keep the line short: {3, 7} gives "3, 7", and with 13 or more the
// first 12 are followed by ", ...".
std::string offsets_text(const std::vector<std::size_t>& at)
{
    std::string t;
    for (std::size_t k = 0; k < at.size() && k < 12; ++k)
        t += (k ? ", " : "") + std::to_string(at[k]);
    if (at.size() > 12)
        t += ", ...";
    return t;
}

// Compares only the length both spans share, so an empty result does not prove them equal: {1, 2}
// against {1, 2, 3} gives no offsets. Where the lengths can differ the caller has to look at the
// sizes too, as cmd_diff does for the bytes after the trailer and cmd_check for its first
// difference.
std::vector<std::size_t> differing(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (a[k] != b[k])
            at.push_back(k);
    return at;
}

std::string bytes_differ(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " byte differs" : " bytes differ");
}

// On failure `why` holds the reason without the name of the input, which the caller adds. "-" is
// taken as standard input before any file is looked for, so a file of that name has to be given as
// "./-".
bool read_input(const std::string& input, std::string& text, std::string& why)
{
    if (input == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::cin.bad()) {
            why = "cannot read standard input";
            return false;
        }
        return true;
    }
    std::vector<uint8_t> bytes;
    if (const auto failed = read_file(input.c_str(), bytes)) {
        why = "cannot read: " + failed->reason;
        return false;
    }
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Whether `a` is the file `b` by another name (the same path, another path
// to it, a symlink or a hard link): the same device and inode.
bool same_file(const std::string& a, const std::string& b)
{
    // stat() follows symlinks, so a link compares as its target. Inode numbers are unique only
    // within one device, hence both fields. If either path cannot be examined the answer is false,
    // which covers an export target that does not exist yet.
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Saves the record table to `file` unless that gives the bytes it holds.
int save_if_changed(const std::string& file, const std::vector<uint8_t>& old_bytes, std::ostream& err)
{
    // encode() builds the file from the global table, so all changes must be in the table before
    // this call. `old_bytes` serves twice: if the new bytes equal it there is nothing to write,
    // and otherwise it tells write_data_file what the file held when it was read.
    const std::vector<uint8_t> bytes = encode();
    if (bytes == old_bytes)
        return 0;
    const write_outcome w = write_data_file(file, old_bytes, bytes);
    if (w.error)
        return trouble(err, file, "cannot write: " + safe(*w.error));
    // A note belongs to a save that worked, so it is printed but the status stays 0.
    if (w.note)
        err << "rastdat: note: " << safe(file) << ": " << safe(*w.note) << "\n";
    return 0;
}

void note_moved(const import_result& r, std::ostream& err)
{
    // The title takes its name from sys as it stands at this moment, so this has to run while the
    // table still holds the result `r` describes.
    for (const auto& m : r.moved)
        err << "rastdat: note: " << record_title(m.record, sys[static_cast<std::size_t>(m.record)]) << ": "
            << m.f->label << " now " << m.value << " (it shares a byte with a changed figure)\n";
}

}  // namespace

int cmd_show(const std::string& file, std::ostream& out, std::ostream& err)
{
    std::vector<uint8_t> bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, file, "cannot read: " + *why);
    // All cells are collected as text before anything is printed, because a column's width is
    // known only once its longest cell is.
    std::vector<std::vector<std::string>> table;
    std::vector<std::string> head = {"SIDE", "POS", "NAME"};
    for (const auto& f : figures)
        head.emplace_back(f.label);
    table.push_back(head);
    for (int16_t i = 0; i < 42; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const auto pos = list_position(i);
        std::vector<std::string> row = {side_name(i), pos ? std::to_string(*pos) : "-",
                                        safe(name_bytes(s))};
        // A figure that the record's layout lacks gives an empty cell rather than a 0. The cell
        // must be there all the same: the width loop and the printing index by column, so each row
        // needs as many cells as the header.
        for (const auto& f : figures)
            row.push_back(has_figure(layout_row(i), f) ? std::to_string(read_figure(s, layout_row(i), f)) : "");
        table.push_back(std::move(row));
    }
    std::vector<std::size_t> width(head.size(), 0);
    for (const auto& row : table)
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row[c].size());
    for (std::size_t r = 0; r < table.size(); ++r) {
        std::string line;
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            const std::string& v = table[r][c];
            // The width is the maximum over this same column, so the subtraction cannot drop below
            // zero.
            const std::string pad(width[c] - v.size(), ' ');
            // Text to the left, numbers to the right.
            line += (c ? "  " : "") + (c < 3 || r == 0 ? v + pad : pad + v);
        }
        // Row 0 is the header, so table row r shows record r - 1: row 1 is record 0 and row 42 is
        // record 41.
        if (r > 0 && !list_position(static_cast<int16_t>(r - 1)))
            line += "  (not listed on the selection screen)";
        // Padding of a short or empty last cell would otherwise end the line in blanks.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << "\n";
    }
    return 0;
}

int cmd_export(const std::string& file, text_format format, const std::optional<std::string>& to, std::ostream& out,
               std::ostream& err)
{
    std::vector<uint8_t> bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, file, "cannot read: " + *why);
    // Checked before anything is written, since exporting onto the data file would replace it with
    // text. The comparison is by file, not by spelling, so a link to it is refused as well.
    if (to && *to != "-" && same_file(*to, file))
        return trouble(err, *to, "cannot write: it is the data file " + safe(file) + " itself");
    const std::string text = format == text_format::json ? export_json() : export_csv();
    if (to && *to != "-") {
        const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (const auto why = save_atomically(to->c_str(), b))
            return trouble(err, *to, "cannot write: " + *why);
        return 0;
    }
    out << text;
    // Output may still sit in the stream's buffer; flushing first brings a write error, such as a
    // full disk, into the state tested next.
    out.flush();
    if (!out)
        return trouble(err, "standard output", "cannot write");
    return 0;
}

int cmd_import(const std::string& input, const std::string& file, std::optional<text_format> format,
               std::ostream& err)
{
    // The input is read before the data file is loaded, so unreadable input ends the command with
    // the table untouched.
    std::string text, why;
    if (!read_input(input, text, why))
        return trouble(err, input == "-" ? "standard input" : input, why);
    std::vector<uint8_t> bytes;
    if (const auto w = load_data_file(file, bytes))
        return trouble(err, file, "cannot read: " + *w);
    // A format that was asked for wins. Without one the text decides, and whatever does not look
    // like JSON is read as CSV.
    const text_format f = format ? *format : looks_like_json(text) ? text_format::json : text_format::csv;
    try {
        const import_result r = f == text_format::json ? import_json(text) : import_csv(text);
        note_moved(r, err);
    } catch (const input_error& e) {
        // Returning here skips the save, so rejected input leaves the data file unwritten,
        // whatever the import had done to the table in memory by then.
        return trouble(err, input == "-" ? "standard input" : input, e.what());
    }
    return save_if_changed(file, bytes, err);
}

int cmd_diff(const std::string& a, const std::string& b, std::ostream& out, std::ostream& err)
{
    std::vector<uint8_t> ra, rb;
    if (const auto why = load_data_file(a, ra))
        return trouble(err, a, "cannot read: " + *why);
    encode();  // sets each parms[0] from its name, as a save would
    // The next load overwrites sys and the blocks, so the first file's state is copied out now,
    // after encode() and before that load.
    const data_state sa = data_state::capture();
    if (const auto why = load_data_file(b, rb))
        return trouble(err, b, "cannot read: " + *why);
    encode();
    const data_state sb = data_state::capture();
    // Equal raw bytes end the comparison with 0. From here on the status is 1, even if every
    // decoded part turns out the same.
    if (ra == rb)
        return 0;
    std::vector<std::string> lines;
    struct block {
        const char* name;
        std::span<const uint8_t> x, y;
    };
    // The arrays have room for 250 bytes; first() narrows each to the length its block really
    // uses. The spans point into `sa` and `sb`, which therefore have to outlive them.
    const block blocks[] = {{"header", std::span(sa.b1).first(a1_len), std::span(sb.b1).first(a1_len)},
                            {"middle", std::span(sa.b2).first(a2_len), std::span(sb.b2).first(a2_len)},
                            {"trailer", std::span(sa.b3).first(a3_len), std::span(sb.b3).first(a3_len)}};
    for (int16_t i = 0; i < 42; ++i) {
        // Keeps the output in file order: header, records 0 to 20, middle block, records 21 to 41,
        // then the trailer and what follows it.
        if (i == 0 || i == 21) {
            const block& k = blocks[i == 0 ? 0 : 1];
            if (const auto at = differing(k.x, k.y); !at.empty())
                lines.push_back(std::string(k.name) + " block: " + bytes_differ(at.size()) + " at " + offsets_text(at));
        }
        const systems& x = sa.recs[static_cast<std::size_t>(i)];
        const systems& y = sb.recs[static_cast<std::size_t>(i)];
        // The title carries the name from the first file, also when the second file has another
        // one.
        const std::string title = record_title(i, x);
        const int16_t row = layout_row(i);
        const auto nx = name_bytes(x), ny = name_bytes(y);
        if (nx != ny)
            lines.push_back(title + ": name " + (nx.empty() ? "(empty)" : safe(nx)) + " -> " +
                            (ny.empty() ? "(empty)" : safe(ny)));
        for (const auto& f : figures) {
            if (!has_figure(row, f))
                continue;
            const int32_t vx = read_figure(x, row, f), vy = read_figure(y, row, f);
            if (vx != vy)
                lines.push_back(title + ": " + f.label + " " + std::to_string(vx) + " -> " + std::to_string(vy));
        }
        // The bytes no figure shows, on one line: "byte 20 3 -> 7, byte 21 0 -> 1".
        std::vector<std::string> other;
        // The loader fills no parameter byte from ct[row] on, so the scan stops there. Bytes that
        // belong to a figure, and byte 0, are passed over because the figure and name lines above
        // account for them.
        for (std::size_t j = 0; j < static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]); ++j)
            if (!owned_byte(row, j) && x.parms[j] != y.parms[j])
                other.push_back("byte " + std::to_string(j) + " " + std::to_string(x.parms[j]) + " -> " +
                                std::to_string(y.parms[j]));
        if (!other.empty()) {
            std::string l = title + ": " + (other.size() == 1 ? "1 parameter byte" : std::to_string(other.size()) +
                                                                                         " parameter bytes") +
                            " no figure shows: ";
            // With 9 changed bytes the line says 9, lists the first 6 and ends in ", ...".
            for (std::size_t k = 0; k < other.size() && k < 6; ++k)
                l += (k ? ", " : "") + other[k];
            lines.push_back(other.size() > 6 ? l + ", ..." : l);
        }
    }
    if (const auto at = differing(blocks[2].x, blocks[2].y); !at.empty())
        lines.push_back("trailer block: " + bytes_differ(at.size()) + " at " + offsets_text(at));
    if (sa.rest.size() != sb.rest.size())
        lines.push_back("bytes after the trailer: " + std::to_string(sa.rest.size()) + " -> " +
                        std::to_string(sb.rest.size()));
    else if (const auto at = differing(sa.rest, sb.rest); !at.empty())
        lines.push_back("bytes after the trailer: " + bytes_differ(at.size()) + " at " + offsets_text(at));
    // One way to get here: the files differ only in a record's first parameter byte, which
    // encode() set from the name before each capture.
    if (lines.empty())
        lines.push_back("the files differ in their bytes but load the same (see rastdat check on each)");
    for (const auto& l : lines)
        out << l << "\n";
    return 1;
}

int cmd_check(const std::string& file, bool as_json, std::ostream& out, std::ostream& err)
{
    std::vector<uint8_t> raw;
    load_notes notes;
    if (const auto why = load_data_file(file, raw, &notes))
        return trouble(err, file, "cannot read: " + *why);
    // Copied before encode() rewrites each parms[0], so that the byte the file really held can
    // still be reported below.
    const auto loaded = sys;
    const std::vector<uint8_t> saved = encode();
    const bool unchanged = saved == raw;

    // `kind` is a fixed word that goes only into the JSON; the plain output prints `text` alone.
    struct finding {
        std::string kind;
        int16_t record;  // -1 for none
        std::string text;
    };
    std::vector<finding> found;
    // Records from the one the file ends in on were not (wholly) in the file.
    const int16_t whole = notes.cut_in == load_notes::part::none ? int16_t{42}
                          : notes.cut_in == load_notes::part::record ? static_cast<int16_t>(notes.cut_record)
                          : notes.cut_in == load_notes::part::header ? int16_t{0}
                          : notes.cut_in == load_notes::part::middle ? int16_t{21}
                                                                     : int16_t{42};
    // A cut inside record 5 makes `whole` 5, so records 0 to 4 are examined. A cut in the header
    // leaves none, one in the middle block the 21 American records. The others hold zeros from the
    // loader, not from the file, and would give misleading findings.
    for (int16_t i = 0; i < whole; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const std::string title = record_title(i, s);
        const uint8_t L = notes.L[static_cast<std::size_t>(i)];
        // The two repaired cases come first and skip the remaining checks, because there the
        // length byte does not match the number of name bytes the loader took.
        if (i == notes.boosters) {
            found.push_back({"boosters", i, title + ": name-length byte 0 with 255 two bytes on: repaired as BOOSTERS, "
                                                    "9 name bytes taken"});
            continue;
        }
        if (i == 10 && notes.apollo) {
            found.push_back({"apollo", i, title + ": after the BOOSTERS repair, repaired as APOLLO, 4 more name bytes "
                                                  "taken"});
            continue;
        }
        if (L >= max_name_letters && L != 255) {
            found.push_back({"name_length", i, title + ": name-length byte " + std::to_string(L) + ", past 13: a name of " +
                                                   std::to_string(L + 1) + " bytes, of which the first 14 are kept"});
            continue;
        }
        // The file stores the name length less one, with 255 for an empty name: 4 means 5 bytes.
        // If name_bytes() then gives only 2, the finding reports a zero byte at 2 of a 5-byte
        // name.
        const std::size_t in_file = L == 255 ? 0 : std::size_t{L} + 1;
        const std::size_t kept = name_bytes(s).size();
        if (kept < in_file)
            found.push_back({"zero_in_name", i, title + ": a zero byte at " + std::to_string(kept) + " of its " +
                                                    std::to_string(in_file) + "-byte name; saved cut to " +
                                                    std::to_string(kept) + (kept == 1 ? " letter" : " letters")});
        // encode() has run by now, so `s` holds the byte as it would be saved and `loaded` the
        // byte as it was read.
        const uint8_t first = loaded[static_cast<std::size_t>(i)].parms[0];
        if (first != s.parms[0])
            found.push_back({"first_byte", i, title + ": first parameter byte " + std::to_string(first) + " becomes " +
                                                  std::to_string(s.parms[0]) + " (it follows the name length)"});
    }
    // Only a cut inside a record names a record; the block cuts use -1 and so get no side or
    // position in the JSON.
    switch (notes.cut_in) {
    case load_notes::part::none:
        break;
    case load_notes::part::header:
        found.push_back({"cut", -1, "the file ends inside the header block: every record loads as an empty name "
                                    "and zero figures"});
        break;
    case load_notes::part::record:
        found.push_back({"cut", static_cast<int16_t>(notes.cut_record),
                         "the file ends inside " + record_label(static_cast<int16_t>(notes.cut_record)) +
                             ": from it on, records load as empty names and zero figures"});
        break;
    case load_notes::part::middle:
        found.push_back({"cut", -1, "the file ends inside the middle block: every soviet record loads as an empty "
                                    "name and zero figures"});
        break;
    case load_notes::part::trailer:
        found.push_back({"cut", -1, "the file ends inside the trailer block: its missing bytes load as zeros"});
        break;
    }
    if (!tail.empty())
        found.push_back({"tail", -1, std::to_string(tail.size()) + " bytes after the trailer block (kept as they are)"});
    std::optional<std::size_t> first_diff;
    if (!unchanged) {
        const auto at = differing(raw, saved);
        // If one sequence is the start of the other, no shared byte differs and the first
        // difference lies where the shorter one ends: 100 bytes against 120 give 100. `first_diff`
        // is set exactly when the bytes changed, which the plain output relies on when it
        // dereferences it.
        first_diff = at.empty() ? std::min(raw.size(), saved.size()) : at.front();
    }

    if (as_json) {
        nlohmann::ordered_json doc;
        doc["file"] = safe(file);
        doc["unchanged"] = unchanged;
        doc["size"] = raw.size();
        doc["saved_size"] = saved.size();
        // An explicit null keeps the key in the document when there is no difference.
        doc["first_difference"] = first_diff ? nlohmann::ordered_json(*first_diff) : nlohmann::ordered_json(nullptr);
        auto list = nlohmann::ordered_json::array();
        for (const auto& f : found) {
            nlohmann::ordered_json j;
            j["kind"] = f.kind;
            if (f.record >= 0) {
                j["side"] = side_name(f.record);
                const auto p = list_position(f.record);
                j["position"] = p ? nlohmann::ordered_json(*p) : nlohmann::ordered_json(nullptr);
            }
            j["text"] = f.text;
            list.push_back(std::move(j));
        }
        doc["findings"] = std::move(list);
        out << doc.dump(2) << "\n";
    } else {
        out << safe(file) << ": "
            << (unchanged ? "loads and saves back unchanged"
                          : "a save would change it (" + std::to_string(raw.size()) + " -> " +
                                std::to_string(saved.size()) + " bytes, first difference at byte " +
                                std::to_string(*first_diff) + ")")
            << "\n";
        for (const auto& f : found)
            out << "  " << f.text << "\n";
    }
    // Findings do not affect the status: a file with extra bytes after the trailer still gives 0
    // if it encodes to the same bytes.
    return unchanged ? 0 : 1;
}

int cmd_set(const std::string& file, const std::string& record, const std::vector<std::string>& assignments,
            std::ostream& err)
{
    std::vector<uint8_t> bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, file, "cannot read: " + *why);
    try {
        const int16_t i = find_record(record);
        // Assignments are gathered here and applied together after the loop, so a bad one throws
        // before any of them has reached the table.
        record_changes c;
        c.where = record_label(i);
        for (const auto& a : assignments) {
            // Splits at the first '=', so a value may contain more of them: "name=A=B" gives the
            // value "A=B".
            const auto eq = a.find('=');
            if (eq == std::string::npos)
                throw input_error("\"" + safe(a) + "\": not FIGURE=VALUE or name=NEW");
            const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            const std::string where = record_label(i) + ": " + safe(key);
            if (key == "name") {
                if (c.name)
                    throw input_error(where + ": given twice");
                c.name = typed_name(value);
                continue;
            }
            const figure* f = figure_by_label(key);
            if (f == nullptr)
                throw input_error("\"" + safe(key) + "\": no such figure (the labels are PROGRAM COST, UNIT COST, "
                                  "R&D COST, SAFETY, MAX R&D, MAX SAFETY, WEIGHT, MAX PAYLOAD)");
            const auto v = parse_integer(value);
            if (!v)
                throw input_error(where + ": \"" + safe(value) + "\" is not an integer");
            c.figures.push_back({f, *v, where});
        }
        // apply_changes takes one slot for each of the 42 records; only the slot of the record
        // being set is filled.
        std::array<std::optional<record_changes>, 42> changes;
        changes[static_cast<std::size_t>(i)] = std::move(c);
        note_moved(apply_changes(changes), err);
    } catch (const input_error& e) {
        return trouble(err, file, e.what());
    }
    // Setting a figure to the value it already has can still write the file, when loading and
    // encoding alone alter its bytes, the case for which cmd_check returns 1.
    return save_if_changed(file, bytes, err);
}

}  // namespace rastdat
