// SPDX-License-Identifier: MIT
// rastdat merge: a three-way merge of data files, as git runs a merge
// driver (%O %A %B): what THEIRS changed from BASE, applied onto OURS.
#include <iostream>
#include <memory>

#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/differences.h"
#include "rastdat/patch.h"
#include "rastdat/text.h"

namespace rastdat {

std::function<int()> setup_merge(command_options& sub)
{
    struct options {
        std::string base, ours, theirs;
    };
    auto o = std::make_shared<options>();
    sub.add("BASE", o->base, "The common ancestor (git's %O)").required();
    sub.add("OURS", o->ours, "Our version (git's %A); the result is written here").required();
    sub.add("THEIRS", o->theirs, "Their version (git's %B)").required();
    return [o] { return cmd_merge(o->base, o->ours, o->theirs, std::cerr); };
}

int cmd_merge(const std::string& base, const std::string& ours, const std::string& theirs, std::ostream& err)
{
    data_file raw;
    if (const auto why = load_data_file(base, raw))
        return trouble(err, base, "cannot read: " + *why);
    encode();
    const data_state sb = data_state::capture();
    if (const auto why = load_data_file(theirs, raw))
        return trouble(err, theirs, "cannot read: " + *why);
    encode();
    const patch p = patch_of(compare(sb, data_state::capture()));
    if (const auto why = load_data_file(ours, raw))
        return trouble(err, ours, "cannot read: " + *why);
    std::vector<patch_finding> conflicts;
    try {
        conflicts = apply_patch(p, on_conflict::keep, "theirs", "ours");
    } catch (const input_error& e) {
        return trouble(err, theirs, e.what());
    }
    for (const auto& c : conflicts)
        err << "rastdat: merge: conflict: " << c.where << ": " << c.text << " (kept)\n";
    // git's file for OURS is its own: no backup beside it.
    if (const int status = save_if_changed(raw, err, false); status != status_same)
        return status;
    return conflicts.empty() ? status_same : status_differ;
}

}  // namespace rastdat
