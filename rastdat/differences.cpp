// SPDX-License-Identifier: MIT
#include "rastdat/differences.h"

#include <algorithm>
#include <span>

#include "datafile/format.h"
#include "rastdat/changes.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// Compares two loaded snapshots part by part and gathers what differs. compare passes the three
// blocks through differing, which looks at the length both sides have, then walks the 42 records
// in order. A record's figures are compared as values and its other parameter bytes raw, and the
// record is kept only if something in it differs.
std::vector<byte_change> differing(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    std::vector<byte_change> at;
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (a[k] != b[k])
            at.push_back({k, a[k], b[k]});
    return at;
}

}  // namespace

bool differences::none() const
{
    // Spans have no == of their own; this compares the tails' lengths and contents.
    return header.empty() && middle.empty() && trailer.empty() && records.empty() &&
           std::ranges::equal(old_tail, new_tail);
}

differences compare(const data_snapshot& a, const data_snapshot& b)
{
    differences d;
    d.header = differing(std::span(a.header).first(a1_len), std::span(b.header).first(a1_len));
    d.middle = differing(std::span(a.middle).first(a2_len), std::span(b.middle).first(a2_len));
    d.trailer = differing(std::span(a.trailer).first(a3_len), std::span(b.trailer).first(a3_len));
    d.old_tail = a.tail;
    d.new_tail = b.tail;
    for (int16_t i = 0; i < 42; ++i) {
        const systems& x = a.records[static_cast<std::size_t>(i)];
        const systems& y = b.records[static_cast<std::size_t>(i)];
        const int16_t row = layout_row(i);
        record_difference r{i, name_bytes(x), name_bytes(y), {}, {}};
        for (const auto& f : figures) {
            if (!has_figure(row, f))
                continue;
            const int32_t vx = read_figure(x, row, f), vy = read_figure(y, row, f);
            // f is a reference into the figures table, so &f still points at the table's entry
            // after the loop.
            if (vx != vy)
                r.figures.push_back({&f, vx, vy});
        }
        // Bytes that owned_byte claims are skipped: the name or a figure already tells of them.
        for (std::size_t j = 0; j < static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]); ++j)
            if (!owned_byte(row, j) && x.parms[j] != y.parms[j])
                r.bytes.push_back({j, x.parms[j], y.parms[j]});
        // Both names are stored even when equal, so name_differs has to be asked; having names is
        // no sign of a change.
        if (r.name_differs() || !r.figures.empty() || !r.bytes.empty())
            d.records.push_back(std::move(r));
    }
    return d;
}

}  // namespace rastdat
