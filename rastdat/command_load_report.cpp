// SPDX-License-Identifier: MIT
#include "rastdat/command_load_report.h"

#include "datafile/format.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

// What loading `raw` met (`notes`; sys and tail as loaded) and what a save makes of it.
check_report examine(const data_file& raw, const load_notes& notes)
{
    check_report r;
    // This copy must be taken before the image is built: the first_byte test below compares it
    // with sys as it stands afterwards, when the first parameter byte follows the name.
    const auto loaded = sys;
    const saved_image image;
    const safeio::pieces saved = image.bytes();
    // The comparison is against the bytes as they were read, so repairs made while loading count
    // as differences too.
    r.first_diff = safeio::first_difference(raw.as_read(), saved);
    r.size = raw.size();
    r.saved_size = safeio::size_of(saved);
    // Records from the one the file ends in on were not (wholly) in the file.
    const int16_t whole = notes.cut_in == load_notes::part::none ? int16_t{42}
                          : notes.cut_in == load_notes::part::record ? static_cast<int16_t>(notes.cut_record)
                          : notes.cut_in == load_notes::part::header ? int16_t{0}
                          : notes.cut_in == load_notes::part::middle ? int16_t{21}
                                                                     : int16_t{42};
    // Only records wholly in the file are examined, as the rest hold no bytes of it. A file that
    // ends in record 5 has 0 to 4 checked, one that ends in the middle block has 0 to 20, and a
    // cut trailer still leaves all 42.
    for (int16_t i = 0; i < whole; ++i) {
        const systems& s = sys[static_cast<std::size_t>(i)];
        const std::string title = record_title(i, s);
        const uint8_t L = notes.L[static_cast<std::size_t>(i)];
        // The repairs are tested first and end the record's turn: the length byte was overridden
        // there, so the tests below would describe a name that was not read that way.
        if (i == notes.boosters) {
            r.found.push_back({"boosters", i, title + ": name-length byte 0 with 255 two bytes on: repaired as BOOSTERS, "
                                                    "9 name bytes taken"});
            continue;
        }
        if (i == 10 && notes.apollo) {
            r.found.push_back({"apollo", i, title + ": after the BOOSTERS repair, repaired as APOLLO, 4 more name bytes "
                                                  "taken"});
            continue;
        }
        // The length byte is one less than the length, so 13 is the largest that fits, for 14
        // bytes; 14 means 15 bytes, one too many. 255 is left out because it stands for an empty
        // name.
        if (L >= max_name_letters && L != 255) {
            r.found.push_back({"name_length", i, title + ": name-length byte " + std::to_string(L) + ", past 13: a name of " +
                                                   std::to_string(L + 1) + " bytes, of which the first 14 are kept"});
            continue;
        }
        // 255 gives 0 bytes and 0 gives 1; the sum is made in size_t, not in a byte.
        const std::size_t in_file = L == 255 ? 0 : std::size_t{L} + 1;
        const std::size_t kept = name_bytes(s).size();
        // A length byte of 9 promises 10 bytes; if the one at offset 4 is zero, the name in memory
        // has 4 letters and is saved that way. There is no continue here, so the same record can
        // also get a first_byte finding.
        if (kept < in_file)
            r.found.push_back({"zero_in_name", i, title + ": a zero byte at " + std::to_string(kept) + " of its " +
                                                    std::to_string(in_file) + "-byte name; saved cut to " +
                                                    std::to_string(kept) + (kept == 1 ? " letter" : " letters")});
        const uint8_t first = loaded[static_cast<std::size_t>(i)].parms[0];
        if (first != s.parms[0])
            r.found.push_back({"first_byte", i, title + ": first parameter byte " + std::to_string(first) + " becomes " +
                                                  std::to_string(s.parms[0]) + " (it follows the name length)"});
    }
    // At most one cut is reported, after the findings on single records; it concerns the whole
    // file, with record -1, unless the file ends inside a record.
    switch (notes.cut_in) {
    case load_notes::part::none:
        break;
    case load_notes::part::header:
        r.found.push_back({"cut", -1, "the file ends inside the header block: every record loads as an empty name "
                                    "and zero figures"});
        break;
    case load_notes::part::record:
        r.found.push_back({"cut", static_cast<int16_t>(notes.cut_record),
                         "the file ends inside " + record_label(static_cast<int16_t>(notes.cut_record)) +
                             ": from it on, records load as empty names and zero figures"});
        break;
    case load_notes::part::middle:
        r.found.push_back({"cut", -1, "the file ends inside the middle block: every soviet record loads as an empty "
                                    "name and zero figures"});
        break;
    case load_notes::part::trailer:
        r.found.push_back({"cut", -1, "the file ends inside the trailer block: its missing bytes load as zeros"});
        break;
    }
    // Bytes past the trailer are reported although a save keeps them, so this finding alone does
    // not mean that the file would change.
    if (!tail.empty())
        r.found.push_back({"tail", -1, std::to_string(tail.size()) + " bytes after the trailer block (kept as they are)"});
    return r;
}

// Returns the first finding that means lost or repaired data, or nothing. A first parameter byte
// that is recomputed and a tail that is kept do not count, so cmd_merge accepts files with only
// those. A new kind of finding counts as damage unless it is added to this test.
std::optional<finding> damage(const check_report& r)
{
    for (const auto& f : r.found)
        if (f.kind != "first_byte" && f.kind != "tail")
            return f;
    return std::nullopt;
}

}  // namespace rastdat
