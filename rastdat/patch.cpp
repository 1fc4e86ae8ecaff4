// SPDX-License-Identifier: MIT
#include "rastdat/patch.h"

#include <algorithm>

#include "datafile/format.h"
#include "rastdat/changes.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// Consecutive differing bytes as ranges, each placed as `record` and
// "`what` bytes FROM..TO".
std::vector<range_change> ranges_of(const std::vector<byte_change>& bytes, const std::string& record,
                                    const std::string& what)
{
    std::vector<range_change> out;
    for (const auto& b : bytes) {
        // Starts a new range unless this byte directly follows the last one: bytes 12, 13 and 20
        // become 12..13 and 20, as 12 + 2 is not 20. This relies on the bytes coming in ascending
        // order.
        if (out.empty() || out.back().at + out.back().old_bytes.size() != b.at)
            out.push_back({b.at, {}, {}, {}});
        out.back().old_bytes.push_back(b.old_byte);
        out.back().new_bytes.push_back(b.new_byte);
    }
    // A second pass, because the member's text needs each range's final length.
    for (auto& r : out) {
        r.where.record = record;
        r.where.member = range_member(what, r);
    }
    return out;
}

}  // namespace

std::string range_member(const std::string& what, const range_change& r)
{
    // Expects at least one old byte, which ranges_of ensures; the end is inclusive, so at 12 with
    // n = 2 reads "12..13".
    const std::size_t n = r.old_bytes.size();
    if (n == 1)
        return what + " byte " + std::to_string(r.at);
    return what + " bytes " + std::to_string(r.at) + ".." + std::to_string(r.at + n - 1);
}

bool patch::empty() const
{
    return header.empty() && middle.empty() && trailer.empty() && !tail && records.empty();
}

patch patch_of(const differences& d)
{
    patch p;
    p.header = ranges_of(d.header, "", "header");
    p.middle = ranges_of(d.middle, "", "middle");
    p.trailer = ranges_of(d.trailer, "", "trailer");
    // Only the common start is cut off: old 01 02 03 and new 01 05 give k = 1, old 02 03 and new
    // 05. When one tail merely extends the other, one side of the change is empty.
    if (!std::ranges::equal(d.old_tail, d.new_tail)) {
        std::size_t k = 0;
        while (k < d.old_tail.size() && k < d.new_tail.size() && d.old_tail[k] == d.new_tail[k])
            ++k;
        p.tail = range_change{k, {d.old_tail.begin() + static_cast<std::ptrdiff_t>(k), d.old_tail.end()},
                              {d.new_tail.begin() + static_cast<std::ptrdiff_t>(k), d.new_tail.end()}, {}};
        p.tail->where.member = "tail from byte " + std::to_string(k);
    }
    for (const auto& r : d.records) {
        const std::string label = record_label(r.record);
        // The old name goes in even when the name does not differ.
        record_patch rp{r.record, r.old_name, {}, std::nullopt, {}, ranges_of(r.bytes, label, "parameter")};
        rp.where.record = label;
        // Copies rp.where, so the record label has to be set before the first call, and rp may be
        // moved only after the last.
        auto member = [&](const std::string& m) {
            place w = rp.where;
            w.member = m;
            return w;
        };
        if (r.name_differs())
            rp.name = name_patch{r.old_name, r.new_name, member("name")};
        for (const auto& f : r.figures)
            rp.figures.push_back({f.f, f.old_value, f.new_value, member(f.f->label)});
        p.records.push_back(std::move(rp));
    }
    return p;
}

}  // namespace rastdat
