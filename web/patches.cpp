// SPDX-License-Identifier: MIT
#include "web/patches.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/format.h"
#include "rastdat/apply_patches.h"
#include "rastdat/differences.h"
#include "rastdat/patch.h"
#include "rastdat/status.h"
#include "rastdat/text.h"
#include "web/bridge.h"
#include "web/data_life.h"

namespace {

// NAME.patch.json, NAME the open file's name without its extension.
std::string patch_file_name(const std::string& open_name)
{
    // Only the last extension goes: "A.B.DAT" gives "A.B.patch.json". With no dot, rfind returns
    // npos and substr keeps the whole name; a name with nothing before its only dot leaves an
    // empty stem, and RAST stands in.
    const std::string stem = open_name.substr(0, open_name.rfind('.'));
    return (stem.empty() ? std::string("RAST") : stem) + ".patch.json";
}

// Puts `d` back in memory, its tail moved rather than copied.
void put_back(data_snapshot& d) { std::move(d).restore(); }

// Ends every line with a newline, the last one too; no lines give an empty string.
std::string lines_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

// The names joined by ", " for a message, each passed through safe() first because they come from
// the page.
std::string names_of(const std::vector<page::bridge::Input>& files)
{
    std::string names;
    for (const auto& f : files)
        names += (names.empty() ? "" : ", ") + rastdat::safe(std::string_view(f.name));
    return names;
}

}  // namespace

namespace page {

// Both sides of the comparison pass through the same records in memory, so the data as it stands
// is set aside in `b` while the given file is decoded over it, and put back before the patch is
// written out.
void save_patch()
{
    const std::vector<bridge::Input> in = bridge::take_inputs();
    // in.front() below needs at least one input.
    if (in.empty()) {
        bridge::say("These kept edits have no file as opened in this page: save the patch against the file they "
                    "were made on (against a file…).",
                    bridge::Tone::error);
        return;
    }
    // A is the file given, B the data as it stands, each as a save would
    // write it (every parms[0] set from its name), as diff --patch loads them.
    std::optional<data_snapshot> b;
    std::string text;
    bool empty = false;
    try {
        set_name_length_bytes();
        b = data_snapshot::take();
        decode(in.front().bytes);
        set_name_length_bytes();
        const rastdat::patch p = rastdat::patch_of(rastdat::compare(data_snapshot::take(), *b));
        // Only after the comparison, which still reads *b: put_back moves the tail out of it.
        put_back(*b);
        empty = p.empty();
        text = rastdat::write_patch(p);
    } catch (const std::bad_alloc&) {
        if (b)
            put_back(*b);
        bridge::say("No patch saved: out of memory.", bridge::Tone::error);
        return;
    }
    const std::string name = patch_file_name(bridge::open_name());
    bridge::download(name, "application/json", text);
    bridge::show_output("");
    const std::string against = rastdat::safe(std::string_view(in.front().name));
    bridge::say(empty ? "Saved " + name + ": the data as it stands changes nothing against " + against + "."
                      : "Saved " + name + ": what the data as it stands changes against " + against + ".",
                bridge::Tone::news);
}

// Success leaves by throwing Restart; a plain return means that the patches were not applied.
void apply_patches(Force force)
{
    const std::vector<bridge::Input> files = bridge::take_inputs();
    // An offer left from an earlier attempt does not outlast this one.
    bridge::offer_apply_anyway(false);
    rastdat::named_patches read;
    // Every patch is read before the data is touched, so one unreadable file stops the whole set
    // with nothing to undo.
    for (const auto& f : files) {
        const rastdat::apply_verdict v = rastdat::read_named_patch(f.name, f.bytes, read);
        if (v.status != rastdat::status_same) {
            bridge::show_output("");
            bridge::say(v.lines.front(), bridge::Tone::error);
            return;
        }
    }
    std::optional<data_snapshot> before;
    rastdat::apply_verdict v{rastdat::status_same, {}};
    try {
        before = data_snapshot::capture();
        v = rastdat::apply_patches(read, force == Force::yes, bridge::open_name());
    } catch (const std::bad_alloc&) {
        // Turned into a verdict, so that running out of memory takes the same way out as any other
        // trouble.
        v = {rastdat::status_trouble, {"out of memory: nothing applied"}};
    }
    if (v.status == rastdat::status_trouble) {
        // Empty when the capture itself ran out of memory; apply_patches was then never called and
        // there is nothing to put back.
        if (before)
            put_back(*before);
        bridge::show_output("");
        bridge::say(v.lines.front(), bridge::Tone::error);
        return;
    }
    bridge::show_output(lines_text(v.lines));
    if (v.status != rastdat::status_same) {
        // `before` holds a value here, since a failed capture has already returned as trouble.
        put_back(*before);
        bridge::offer_apply_anyway(true);
        bridge::say("Nothing changed: " + names_of(files) +
                        " do not fit the data as it stands (below). Apply anyway makes the patches' values win.",
                    bridge::Tone::error);
        return;
    }
    bridge::say("Applied " + names_of(files) +
                    (v.lines.empty() ? "." : "; the patches' values won where the data held others (below)."),
                bridge::Tone::news);
    // The kept edits hold the tail apart: a patch that changed it keeps it again.
    if (tail != before->tail)
        tail_replaced();
    // main() catches this and calls open_data(same_data), which skips the wait for a file and
    // restarts the screens over the patched records; keep_edits then stores them before the next
    // key if they differ from the base.
    throw Restart{Reopen::same_data};
}

}  // namespace page
