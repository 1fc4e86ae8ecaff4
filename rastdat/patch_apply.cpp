// SPDX-License-Identifier: MIT
// A patch applied onto the loaded file: each member judged against what it
// holds (the patch's old value: taken; its new value: left; another: a
// conflict, kept or overridden), then everything stored at once or nothing.
// One judge per kind of member: a block's ranges, the tail, a record's
// name, its figures and its parameter bytes. Works on memory alone.
#include <algorithm>

#include "datafile/format.h"
#include "rastdat/changes.h"
#include "rastdat/patch.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

std::string name_text(std::span<const uint8_t> n) { return n.empty() ? "(empty)" : safe(n); }

// Bytes as a finding shows them: hex, the first 32 bytes of a longer range
// and its length (a tail may be as large as the file).
std::string bytes_text(std::span<const uint8_t> b)
{
    if (b.empty())
        return "(none)";
    if (b.size() <= 32)
        return hex_of(b);
    return hex_of(b.first(32)) + "... (" + std::to_string(b.size()) + " bytes)";
}

// Where a finding is: the place the patch gives, without the patch's line
// (the finding names the patch), as the record and member.
std::string finding_place(const place& where)
{
    place p = where;
    p.line = 0;
    p.column = 0;
    p.entry.clear();
    return p.text();
}

// A member's value in each of the four forms a judge looks at: the patch's
// old and new, what memory holds now, and what the file held as read
// (which an earlier patch may have changed since).
struct four_values {
    std::string old_value, new_value, now, held;
};

// One member's verdict: whether it takes the new value, and the finding.
struct verdict {
    bool take;
    std::optional<patch_finding> finding;
};

// How the findings call the patch and the file, and what a conflict does.
struct judge_rule {
    on_conflict mode;
    std::string patch_name, file_name;
};

// The verdict on a member that holds its old value (`is_old`), its new one
// (`is_new`) or another. An override's text ends ", now " and the value,
// which the caller adds once it is stored.
verdict judge(bool is_old, bool is_new, const judge_rule& rule, const place& where, const four_values& v)
{
    if (is_old)
        return {true, std::nullopt};
    if (is_new)
        return {false, std::nullopt};
    std::string has = v.held;
    if (v.now != v.held)
        has += ", " + v.now + " after the patches before";
    const std::string said =
        rule.patch_name + " changes " + v.old_value + " to " + v.new_value + "; " + rule.file_name + " has " + has;
    return {rule.mode == on_conflict::take, patch_finding{finding_place(where), said}};
}

void note(const verdict& v, const std::string& now, std::vector<patch_finding>& found)
{
    if (!v.finding)
        return;
    found.push_back(*v.finding);
    if (v.take)
        found.back().text += ", now " + now;
}

// A range of bytes judged, noted in the findings: `now` the bytes memory
// holds where it lies, `held` those the file held.
verdict judge_range(const range_change& r, std::span<const uint8_t> now, std::span<const uint8_t> held,
                    const judge_rule& rule, std::vector<patch_finding>& found)
{
    now = now.subspan(r.at, r.old_bytes.size());
    held = held.subspan(r.at, r.old_bytes.size());
    const verdict v = judge(std::ranges::equal(now, r.old_bytes), std::ranges::equal(now, r.new_bytes), rule, r.where,
                            {bytes_text(r.old_bytes), bytes_text(r.new_bytes), bytes_text(now), bytes_text(held)});
    note(v, bytes_text(r.new_bytes), found);
    return v;
}

// The ranges of one block judged and applied to `block`, a copy of it;
// `held` is the block as the file held it.
void apply_ranges(std::array<uint8_t, 250>& block, const std::array<uint8_t, 250>& held,
                  const std::vector<range_change>& ranges, const judge_rule& rule, std::vector<patch_finding>& found)
{
    for (const auto& r : ranges)
        if (judge_range(r, block, held, rule, found).take)
            std::copy(r.new_bytes.begin(), r.new_bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(r.at));
}

// The tail judged: the tail it becomes, when it changes. Only then is it
// copied.
std::optional<std::vector<uint8_t>> apply_tail(const range_change& r, const judge_rule& rule,
                                               std::vector<patch_finding>& found)
{
    auto from = [&r](std::span<const uint8_t> t) { return t.subspan(std::min(r.at, t.size())); };
    const std::span<const uint8_t> was = loaded_tail();
    const bool reaches = tail.size() >= r.at;
    const auto now = from(tail);
    const verdict v = judge(reaches && std::ranges::equal(now, r.old_bytes),
                            reaches && std::ranges::equal(now, r.new_bytes), rule, r.where,
                            {bytes_text(r.old_bytes), bytes_text(r.new_bytes), bytes_text(now), bytes_text(from(was))});
    note(v, bytes_text(r.new_bytes), found);
    if (!v.take)
        return std::nullopt;
    std::vector<uint8_t> next;
    next.reserve(r.at + r.new_bytes.size());
    next.insert(next.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(r.at));
    next.insert(next.end(), r.new_bytes.begin(), r.new_bytes.end());
    return next;
}

// A figure given its patch's new value over a conflict: only the bytes the
// patch changes, so that a byte it shares with another figure, which the
// patch leaves, keeps what an earlier patch gave it.
struct forced_figure {
    int16_t record;
    const figure_patch* f;
    std::size_t finding;  // its override in the findings
    std::vector<std::size_t> bytes;
};

// The figures of one record judged: those taken become changes (`c`),
// those that must then show the patch's value go in `to_stand`, those
// forced over a conflict write their changed bytes into `c` and go in
// `forced`.
void judge_figures(const record_patch& rp, const systems& s, const systems& held, const judge_rule& rule,
                   record_changes& c, std::vector<std::pair<int16_t, const figure_patch*>>& to_stand,
                   std::vector<forced_figure>& forced, std::vector<patch_finding>& found)
{
    const int16_t row = layout_row(rp.record);
    for (const auto& f : rp.figures) {
        const int32_t now = read_figure(s, row, *f.f);
        const verdict v = judge(now == f.old_value, now == f.new_value, rule, f.where,
                                {std::to_string(f.old_value), std::to_string(f.new_value), std::to_string(now),
                                 std::to_string(read_figure(held, row, *f.f))});
        if (!v.finding) {
            to_stand.emplace_back(rp.record, &f);
            if (v.take)
                c.figures.push_back({f.f, f.new_value, f.where});
            continue;
        }
        found.push_back(*v.finding);
        if (!v.take)
            continue;
        systems o{}, n{};
        store_figure(o, row, *f.f, static_cast<uint32_t>(f.old_value));
        store_figure(n, row, *f.f, static_cast<uint32_t>(f.new_value));
        forced_figure ff{rp.record, &f, found.size() - 1, {}};
        const figure_bytes b = bytes_of(row, *f.f);
        for (const int16_t at : {b.lo, b.hi}) {
            if (at < 0)
                continue;
            const auto j = static_cast<std::size_t>(at);
            if (o.parms[j] == n.parms[j])
                continue;
            if (!c.bytes) {
                c.bytes.emplace();
                c.bytes->fill(-1);
            }
            (*c.bytes)[j] = n.parms[j];
            ff.bytes.push_back(j);
        }
        forced.push_back(std::move(ff));
    }
}

// The parameter bytes no figure shows, judged into `c`.
void judge_bytes(const record_patch& rp, const systems& s, const systems& held, const judge_rule& rule,
                 record_changes& c, std::vector<patch_finding>& found)
{
    for (const auto& r : rp.bytes) {
        if (!judge_range(r, s.parms, held.parms, rule, found).take)
            continue;
        if (!c.bytes) {
            c.bytes.emplace();
            c.bytes->fill(-1);
        }
        for (std::size_t k = 0; k < r.new_bytes.size(); ++k)
            (*c.bytes)[r.at + k] = r.new_bytes[k];
    }
}

// Each forced figure's override gets the value it now shows; each figure
// the patch does not name whose shared byte a forced one wrote is listed
// as overridden too.
void list_forced(const std::vector<forced_figure>& forced, const std::array<systems, 42>& before,
                 const patch& p, const judge_rule& rule, std::vector<patch_finding>& found)
{
    for (const auto& ff : forced) {
        const int16_t row = layout_row(ff.record);
        const systems& s = sys[static_cast<std::size_t>(ff.record)];
        const systems& was = before[static_cast<std::size_t>(ff.record)];
        found[ff.finding].text += ", now " + std::to_string(read_figure(s, row, *ff.f->f));
        const auto rp = std::find_if(p.records.begin(), p.records.end(),
                                     [&ff](const record_patch& r) { return r.record == ff.record; });
        for (const auto& g : figures) {
            if (&g == ff.f->f || !has_figure(row, g))
                continue;
            const bool named = std::any_of(rp->figures.begin(), rp->figures.end(),
                                           [&g](const figure_patch& x) { return x.f == &g; });
            const figure_bytes gb = bytes_of(row, g);
            for (const std::size_t j : ff.bytes) {
                if (named || (gb.lo != static_cast<int16_t>(j) && gb.hi != static_cast<int16_t>(j)))
                    continue;
                const int32_t x = read_figure(was, row, g), y = read_figure(s, row, g);
                if (x == y)
                    continue;
                place at = ff.f->where;
                at.member = g.label;
                found.push_back({finding_place(at), rule.patch_name + "'s " + ff.f->f->label +
                                                        " writes their shared parameter byte " + std::to_string(j) +
                                                        "; " + rule.file_name + " has " + std::to_string(x) +
                                                        ", now " + std::to_string(y)});
            }
        }
    }
}

}  // namespace

std::vector<patch_finding> apply_patch(const patch& p, on_conflict how, const std::string& patch_name,
                                       const std::string& file_name, const data_snapshot* as_read)
{
    const judge_rule rule{how, safe(patch_name), safe(file_name)};
    std::vector<patch_finding> found;
    auto b1 = a1, b2 = a2, b3 = a3;
    apply_ranges(b1, as_read ? as_read->header : a1, p.header, rule, found);
    apply_ranges(b2, as_read ? as_read->middle : a2, p.middle, rule, found);
    apply_ranges(b3, as_read ? as_read->trailer : a3, p.trailer, rule, found);
    std::optional<std::vector<uint8_t>> next_tail;
    if (p.tail)
        next_tail = apply_tail(*p.tail, rule, found);
    change_set changes;
    // The figures that must show the patch's new value once it is applied.
    std::vector<std::pair<int16_t, const figure_patch*>> to_stand;
    std::vector<forced_figure> forced;
    for (const auto& rp : p.records) {
        const auto i = static_cast<std::size_t>(rp.record);
        const systems& s = sys[i];
        const systems& held = as_read ? as_read->records[i] : s;
        auto& c = changes[i];
        c = record_changes{};
        c->where = rp.where;
        if (rp.name) {
            const auto now = name_bytes(s);
            const verdict v = judge(now == rp.name->old_name, now == rp.name->new_name, rule, rp.name->where,
                                    {name_text(rp.name->old_name), name_text(rp.name->new_name), name_text(now),
                                     name_text(name_bytes(held))});
            note(v, name_text(rp.name->new_name), found);
            if (v.take)
                c->name = rp.name->new_name;
        }
        judge_figures(rp, s, held, rule, *c, to_stand, forced, found);
        judge_bytes(rp, s, held, rule, *c, found);
    }
    const auto before = sys;
    apply_changes(changes);  // throws before anything is stored
    // Each figure must then show the patch's new value: two figures that
    // share a byte can be given values that cannot both stand.
    for (const auto& [index, f] : to_stand) {
        const int32_t now = read_figure(sys[static_cast<std::size_t>(index)], layout_row(index), *f->f);
        if (now != f->new_value) {
            sys = before;
            fail(f->where, std::to_string(f->new_value) + " does not stand: a figure that shares its byte makes it " +
                               std::to_string(now));
        }
    }
    list_forced(forced, before, p, rule, found);
    a1 = b1;
    a2 = b2;
    a3 = b3;
    if (next_tail)
        replace_tail(std::move(*next_tail));
    return found;
}

}  // namespace rastdat
