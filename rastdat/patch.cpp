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
        if (out.empty() || out.back().at + out.back().old_bytes.size() != b.at)
            out.push_back({b.at, {}, {}, {}});
        out.back().old_bytes.push_back(b.a);
        out.back().new_bytes.push_back(b.b);
    }
    for (auto& r : out) {
        r.where.record = record;
        r.where.member = range_member(what, r);
    }
    return out;
}

std::string name_text(const std::vector<uint8_t>& n) { return n.empty() ? "(empty)" : safe(n); }

std::string bytes_text(const std::vector<uint8_t>& b) { return b.empty() ? "(none)" : hex_of(b); }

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

verdict judge(bool is_old, bool is_new, const judge_rule& rule, const place& where, const std::string& old_text,
              const std::string& new_text, const std::string& file_text)
{
    if (is_old)
        return {true, std::nullopt};
    if (is_new)
        return {false, std::nullopt};
    const std::string said = rule.patch_name + " changes " + old_text + " to " + new_text + "; " + rule.file_name +
                             " has " + file_text;
    if (rule.mode == on_conflict::take)
        return {true, patch_finding{finding_place(where), said + ", now " + new_text}};
    return {false, patch_finding{finding_place(where), said}};
}

// Applies the ranges of one block (its first `len` bytes) to a copy of it.
void apply_ranges(std::array<uint8_t, 250>& block, const std::vector<range_change>& ranges, const judge_rule& mode,
                  std::vector<patch_finding>& found)
{
    for (const auto& r : ranges) {
        const auto first = block.begin() + static_cast<std::ptrdiff_t>(r.at);
        const std::vector<uint8_t> now(first, first + static_cast<std::ptrdiff_t>(r.old_bytes.size()));
        const verdict v = judge(now == r.old_bytes, now == r.new_bytes, mode, r.where, hex_of(r.old_bytes),
                                hex_of(r.new_bytes), hex_of(now));
        if (v.finding)
            found.push_back(*v.finding);
        if (v.take)
            std::copy(r.new_bytes.begin(), r.new_bytes.end(), first);
    }
}

}  // namespace

std::string range_member(const std::string& what, const range_change& r)
{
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
    if (d.tail_a != d.tail_b) {
        std::size_t k = 0;
        while (k < d.tail_a.size() && k < d.tail_b.size() && d.tail_a[k] == d.tail_b[k])
            ++k;
        p.tail = range_change{k, {d.tail_a.begin() + static_cast<std::ptrdiff_t>(k), d.tail_a.end()},
                              {d.tail_b.begin() + static_cast<std::ptrdiff_t>(k), d.tail_b.end()}, {}};
        p.tail->where.member = "tail from byte " + std::to_string(k);
    }
    for (const auto& r : d.records) {
        const std::string label = record_label(r.record);
        record_patch rp{r.record, r.name_a, {}, std::nullopt, {}, ranges_of(r.bytes, label, "parameter")};
        rp.where.record = label;
        auto member = [&](const std::string& m) {
            place w = rp.where;
            w.member = m;
            return w;
        };
        if (r.name_differs())
            rp.name = name_patch{r.name_a, r.name_b, member("name")};
        for (const auto& f : r.figures)
            rp.figures.push_back({f.f, f.a, f.b, member(f.f->label)});
        p.records.push_back(std::move(rp));
    }
    return p;
}

std::vector<patch_finding> apply_patch(const patch& p, on_conflict how, const std::string& patch_name,
                                       const std::string& file_name)
{
    const judge_rule mode{how, safe(patch_name), safe(file_name)};
    std::vector<patch_finding> found;
    auto b1 = a1, b2 = a2, b3 = a3;
    apply_ranges(b1, p.header, mode, found);
    apply_ranges(b2, p.middle, mode, found);
    apply_ranges(b3, p.trailer, mode, found);
    auto rest = tail;
    if (p.tail) {
        const range_change& r = *p.tail;
        const bool reaches = rest.size() >= r.at;
        const std::vector<uint8_t> now(rest.begin() + static_cast<std::ptrdiff_t>(std::min(r.at, rest.size())),
                                       rest.end());
        const verdict v = judge(reaches && now == r.old_bytes, reaches && now == r.new_bytes, mode, r.where,
                                bytes_text(r.old_bytes), bytes_text(r.new_bytes), bytes_text(now));
        if (v.finding)
            found.push_back(*v.finding);
        if (v.take) {
            rest.resize(r.at);
            rest.insert(rest.end(), r.new_bytes.begin(), r.new_bytes.end());
        }
    }
    change_set changes;
    // The figures that must show the patch's new value once it is applied.
    std::vector<std::pair<int16_t, const figure_patch*>> to_stand;
    for (const auto& rp : p.records) {
        const systems& s = sys[static_cast<std::size_t>(rp.record)];
        auto& c = changes[static_cast<std::size_t>(rp.record)];
        c = record_changes{};
        c->where = rp.where;
        if (rp.name) {
            const auto now = name_bytes(s);
            const verdict v = judge(now == rp.name->old_name, now == rp.name->new_name, mode, rp.name->where,
                                    name_text(rp.name->old_name), name_text(rp.name->new_name), name_text(now));
            if (v.finding)
                found.push_back(*v.finding);
            if (v.take)
                c->name = rp.name->new_name;
        }
        const int16_t row = layout_row(rp.record);
        for (const auto& f : rp.figures) {
            const int32_t now = read_figure(s, row, *f.f);
            const verdict v = judge(now == f.old_value, now == f.new_value, mode, f.where, std::to_string(f.old_value),
                                    std::to_string(f.new_value), std::to_string(now));
            if (v.finding)
                found.push_back(*v.finding);
            if (v.take || !v.finding)
                to_stand.emplace_back(rp.record, &f);
            if (v.take)
                c->figures.push_back({f.f, f.new_value, f.where});
        }
        for (const auto& r : rp.bytes) {
            const auto first = s.parms.begin() + static_cast<std::ptrdiff_t>(r.at);
            const std::vector<uint8_t> now(first, first + static_cast<std::ptrdiff_t>(r.old_bytes.size()));
            const verdict v = judge(now == r.old_bytes, now == r.new_bytes, mode, r.where, hex_of(r.old_bytes),
                                    hex_of(r.new_bytes), hex_of(now));
            if (v.finding)
                found.push_back(*v.finding);
            if (!v.take)
                continue;
            if (!c->bytes) {
                c->bytes.emplace();
                c->bytes->fill(-1);
            }
            for (std::size_t k = 0; k < r.new_bytes.size(); ++k)
                (*c->bytes)[r.at + k] = r.new_bytes[k];
        }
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
    a1 = b1;
    a2 = b2;
    a3 = b3;
    replace_tail(std::move(rest));
    return found;
}

}  // namespace rastdat
