// SPDX-License-Identifier: MIT
// rastdat diff: what differs between two data files, in words.
#include <iostream>
#include <memory>

#include "datafile/format.h"
#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/diff_words.h"
#include "rastdat/differences.h"
#include "rastdat/patch.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

std::function<int()> setup_diff(command_options& sub)
{
    struct options {
        std::string a, b;
        bool as_patch = false;
        std::optional<std::string> out;
    };
    auto o = std::make_shared<options>();
    sub.add("A", o->a, "The first data file; - reads standard input").required();
    sub.add("B", o->b, "The second data file; - reads standard input").required();
    sub.flag("--patch", o->as_patch, "Write a patch: what differs, with its value in A and in B");
    sub.add("-o,--output", o->out, "With --patch: write it to this file instead of standard output")
        .needs("--patch");
    return [o] {
        if (o->as_patch)
            return cmd_diff_patch(o->a, o->b, o->out, std::cout, std::cerr);
        return cmd_diff(o->a, o->b, std::cout, std::cerr);
    };
}

namespace {

// Loads A and B as a save would write them (every parms[0] from its name).
// False after a message on `err`.
bool load_both(const std::string& a, const std::string& b, data_snapshot& sa, data_snapshot& sb,
               data_file& ra, data_file& rb, std::ostream& err)
{
    if (a == "-" && b == "-") {
        trouble(err, "standard input", "cannot be both A and B");
        return false;
    }
    if (const auto why = load_data_file(a, ra)) {
        trouble(err, input_name(a), *why);
        return false;
    }
    // Each file's tail is held once: moved from memory into its snapshot.
    sa = data_snapshot::take_as_saved();
    if (const auto why = load_data_file(b, rb)) {
        trouble(err, input_name(b), *why);
        return false;
    }
    sb = data_snapshot::take_as_saved();
    return true;
}

}  // namespace

int cmd_diff_patch(const std::string& a, const std::string& b, const std::optional<std::string>& to,
                   std::ostream& out, std::ostream& err)
{
    data_file ra, rb;
    data_snapshot sa, sb;
    if (!load_both(a, b, sa, sb, ra, rb, err))
        return status_trouble;
    const bool same = safeio::equal({ra.head, sa.tail}, {rb.head, sb.tail});
    const int status = write_text(write_patch(patch_of(compare(sa, sb))), to, out, err, {a, b});
    if (status != status_same)
        return status;
    // As diff answers: files that differ only in bytes that load the same
    // differ, and their patch is empty.
    return same ? status_same : status_differ;
}

int cmd_diff(const std::string& a, const std::string& b, std::ostream& out, std::ostream& err)
{
    data_file ra, rb;
    data_snapshot sa, sb;
    if (!load_both(a, b, sa, sb, ra, rb, err))
        return status_trouble;
    if (safeio::equal({ra.head, sa.tail}, {rb.head, sb.tail}))
        return status_same;
    for (const auto& l : diff_report(compare(sa, sb), sa))
        out << l << "\n";
    return status_differ;
}

}  // namespace rastdat
