// SPDX-License-Identifier: MIT
#include "rastdat/diff_words.h"

#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// Puts a comparison into lines of text, one per finding. diff_words walks the parts in file order:
// header, records up to 20, middle block, records from 21, trailer and tail. The block lines and
// the tail share offsets_text and bytes_differ, and a block with no change gives no line. So an
// empty list means nothing to tell, which diff_report turns into its one fixed line.
std::string offsets_text(const std::vector<byte_change>& at)
{
    std::string t;
    for (std::size_t k = 0; k < at.size() && k < 12; ++k)
        t += (k ? ", " : "") + std::to_string(at[k].at);
    // With 13 changes the first 12 offsets are listed and ", ..." stands for the last.
    if (at.size() > 12)
        t += ", ...";
    return t;
}

std::string bytes_differ(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte differs" : " bytes differ"); }

void block_line(std::vector<std::string>& lines, const char* name, const std::vector<byte_change>& at)
{
    if (!at.empty())
        lines.push_back(std::string(name) + " block: " + bytes_differ(at.size()) + " at " + offsets_text(at));
}

}  // namespace

std::vector<std::string> diff_words(const differences& d, const data_snapshot& a)
{
    std::vector<std::string> lines;
    block_line(lines, "header", d.header);
    bool middle_said = false;
    for (const auto& r : d.records) {
        // d.records holds only records that differ, so record 21 itself may be absent; the first
        // one at or past it brings out the middle block. With records 3 and 30 changed, the line
        // falls between them.
        if (r.record >= 21 && !middle_said) {
            block_line(lines, "middle", d.middle);
            middle_said = true;
        }
        const std::string title = record_title(r.record, a.records[static_cast<std::size_t>(r.record)]);
        if (r.name_differs())
            lines.push_back(title + ": name " + (r.old_name.empty() ? "(empty)" : safe(r.old_name)) + " -> " +
                            (r.new_name.empty() ? "(empty)" : safe(r.new_name)));
        for (const auto& f : r.figures)
            lines.push_back(title + ": " + f.f->label + " " + std::to_string(f.old_value) + " -> " + std::to_string(f.new_value));
        // The bytes no figure shows, on one line: "byte 20 3 -> 7, byte 21 0 -> 1".
        if (!r.bytes.empty()) {
            const std::size_t n = r.bytes.size();
            std::string l = title + ": " + (n == 1 ? "1 parameter byte" : std::to_string(n) + " parameter bytes") +
                            " no figure shows: ";
            // At most six bytes are spelled out: with 8 changed, the line gives the count 8, six
            // pairs and ", ...".
            for (std::size_t k = 0; k < n && k < 6; ++k)
                l += (k ? ", " : "") + ("byte " + std::to_string(r.bytes[k].at) + " " + std::to_string(r.bytes[k].old_byte) +
                                        " -> " + std::to_string(r.bytes[k].new_byte));
            lines.push_back(n > 6 ? l + ", ..." : l);
        }
    }
    // No record from 21 on differed, so the loop had no occasion to write the middle block.
    if (!middle_said)
        block_line(lines, "middle", d.middle);
    block_line(lines, "trailer", d.trailer);
    // Tails of unequal length are told by their sizes alone; past this test both have the same
    // length, so one index serves both.
    if (d.old_tail.size() != d.new_tail.size()) {
        lines.push_back("bytes after the trailer: " + std::to_string(d.old_tail.size()) + " -> " +
                        std::to_string(d.new_tail.size()));
    } else {
        std::vector<byte_change> at;
        for (std::size_t k = 0; k < d.old_tail.size(); ++k)
            if (d.old_tail[k] != d.new_tail[k])
                at.push_back({k, d.old_tail[k], d.new_tail[k]});
        if (!at.empty())
            lines.push_back("bytes after the trailer: " + bytes_differ(at.size()) + " at " + offsets_text(at));
    }
    return lines;
}

std::vector<std::string> diff_report(const differences& d, const data_snapshot& a)
{
    std::vector<std::string> lines = diff_words(d, a);
    if (lines.empty())
        lines.push_back(loads_the_same);
    return lines;
}

}  // namespace rastdat
