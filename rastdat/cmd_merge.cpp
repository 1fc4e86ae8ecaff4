// SPDX-License-Identifier: MIT
// rastdat merge: a three-way merge of data files, as git runs a merge
// driver (%O %A %B): what THEIRS changed from BASE, applied onto OURS.
#include <iostream>
#include <memory>

#include "rastdat/command_load_report.h"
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

namespace {

// Loads one of the three files into `raw` and refuses it, after a line on
// `err`, when it is no data file or loading cuts it short or repairs it: a
// merge of it would take the damage into OURS.
bool load_sound(const std::string& file, data_file& raw, std::ostream& err)
{
    if (file == "-") {
        trouble(err, file, "standard input cannot be merged: name the file (./- for a file named -)");
        return false;
    }
    load_notes notes;
    if (const auto why = load_data_file(file, raw, &notes)) {
        trouble(err, file, *why);
        return false;
    }
    if (const auto hurt = damage(examine(raw, notes))) {
        trouble(err, file, "not merged: " + safe(hurt->text) + " (rastdat check says what loading does to it)");
        return false;
    }
    return true;
}

}  // namespace

int cmd_merge(const std::string& base, const std::string& ours, const std::string& theirs, std::ostream& err)
{
    // Whatever is refused, nothing is written: OURS is written last.
    data_file raw;
    if (!load_sound(base, raw, err))
        return status_trouble;
    data_snapshot from = data_snapshot::take_as_saved();
    if (!load_sound(theirs, raw, err))
        return status_trouble;
    data_snapshot to = data_snapshot::take_as_saved();
    const patch p = patch_of(compare(from, to));
    // BASE's and THEIRS' tails are held only while they are compared.
    from = {};
    to = {};
    if (!load_sound(ours, raw, err))
        return status_trouble;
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
