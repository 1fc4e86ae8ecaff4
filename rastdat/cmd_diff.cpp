// SPDX-License-Identifier: MIT
// rastdat diff: what differs between two data files, in words.
#include <memory>

#include <CLI/CLI.hpp>

#include "datafile/format.h"
#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/differences.h"
#include "rastdat/patch.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

std::string offsets_text(const std::vector<byte_change>& at)
{
    std::string t;
    for (std::size_t k = 0; k < at.size() && k < 12; ++k)
        t += (k ? ", " : "") + std::to_string(at[k].at);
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

// The differences in words, one line each, in file order.
std::vector<std::string> words(const differences& d, const data_state& a)
{
    std::vector<std::string> lines;
    block_line(lines, "header", d.header);
    bool middle_said = false;
    for (const auto& r : d.records) {
        if (r.record >= 21 && !middle_said) {
            block_line(lines, "middle", d.middle);
            middle_said = true;
        }
        const std::string title = record_title(r.record, a.recs[static_cast<std::size_t>(r.record)]);
        if (r.name_differs())
            lines.push_back(title + ": name " + (r.name_a.empty() ? "(empty)" : safe(r.name_a)) + " -> " +
                            (r.name_b.empty() ? "(empty)" : safe(r.name_b)));
        for (const auto& f : r.figures)
            lines.push_back(title + ": " + f.f->label + " " + std::to_string(f.a) + " -> " + std::to_string(f.b));
        // The bytes no figure shows, on one line: "byte 20 3 -> 7, byte 21 0 -> 1".
        if (!r.bytes.empty()) {
            const std::size_t n = r.bytes.size();
            std::string l = title + ": " + (n == 1 ? "1 parameter byte" : std::to_string(n) + " parameter bytes") +
                            " no figure shows: ";
            for (std::size_t k = 0; k < n && k < 6; ++k)
                l += (k ? ", " : "") + ("byte " + std::to_string(r.bytes[k].at) + " " + std::to_string(r.bytes[k].a) +
                                        " -> " + std::to_string(r.bytes[k].b));
            lines.push_back(n > 6 ? l + ", ..." : l);
        }
    }
    if (!middle_said)
        block_line(lines, "middle", d.middle);
    block_line(lines, "trailer", d.trailer);
    if (d.tail_a.size() != d.tail_b.size()) {
        lines.push_back("bytes after the trailer: " + std::to_string(d.tail_a.size()) + " -> " +
                        std::to_string(d.tail_b.size()));
    } else {
        std::vector<byte_change> at;
        for (std::size_t k = 0; k < d.tail_a.size(); ++k)
            if (d.tail_a[k] != d.tail_b[k])
                at.push_back({k, d.tail_a[k], d.tail_b[k]});
        if (!at.empty())
            lines.push_back("bytes after the trailer: " + bytes_differ(at.size()) + " at " + offsets_text(at));
    }
    return lines;
}

}  // namespace

std::function<int()> setup_diff(CLI::App& sub)
{
    struct options {
        std::string a, b;
        bool as_patch = false;
        std::optional<std::string> out;
    };
    auto o = std::make_shared<options>();
    sub.add_option("A", o->a, "The first data file; - reads standard input")->required();
    sub.add_option("B", o->b, "The second data file; - reads standard input")->required();
    sub.add_flag("--patch", o->as_patch, "Write a patch: what differs, with its value in A and in B");
    sub.add_option("-o,--output", o->out, "With --patch: write it to this file instead of standard output")
        ->needs("--patch");
    return [o] {
        if (o->as_patch)
            return cmd_diff_patch(o->a, o->b, o->out, std::cout, std::cerr);
        return cmd_diff(o->a, o->b, std::cout, std::cerr);
    };
}

namespace {

// Loads A and B as a save would write them (every parms[0] from its name).
// False after a message on `err`.
bool load_both(const std::string& a, const std::string& b, data_state& sa, data_state& sb,
               std::vector<uint8_t>& ra, std::vector<uint8_t>& rb, std::ostream& err)
{
    if (a == "-" && b == "-") {
        trouble(err, "standard input", "cannot be both A and B");
        return false;
    }
    if (const auto why = load_data_file(a, ra)) {
        trouble(err, input_name(a), "cannot read: " + *why);
        return false;
    }
    encode();
    sa = data_state::capture();
    if (const auto why = load_data_file(b, rb)) {
        trouble(err, input_name(b), "cannot read: " + *why);
        return false;
    }
    encode();
    sb = data_state::capture();
    return true;
}

}  // namespace

int cmd_diff_patch(const std::string& a, const std::string& b, const std::optional<std::string>& to,
                   std::ostream& out, std::ostream& err)
{
    std::vector<uint8_t> ra, rb;
    data_state sa, sb;
    if (!load_both(a, b, sa, sb, ra, rb, err))
        return status_trouble;
    const patch p = patch_of(compare(sa, sb));
    const int status = write_text(write_patch(p), to, out, err);
    if (status != status_same)
        return status;
    return p.empty() ? status_same : status_differ;
}

int cmd_diff(const std::string& a, const std::string& b, std::ostream& out, std::ostream& err)
{
    std::vector<uint8_t> ra, rb;
    data_state sa, sb;
    if (!load_both(a, b, sa, sb, ra, rb, err))
        return status_trouble;
    if (ra == rb)
        return status_same;
    std::vector<std::string> lines = words(compare(sa, sb), sa);
    if (lines.empty())
        lines.push_back("the files differ in their bytes but load the same (see rastdat check on each)");
    for (const auto& l : lines)
        out << l << "\n";
    return status_differ;
}

}  // namespace rastdat
