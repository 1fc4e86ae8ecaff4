// SPDX-License-Identifier: MIT
#include "web/patches.h"

#include <cstdint>
#include <string>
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
    const std::string stem = open_name.substr(0, open_name.rfind('.'));
    return (stem.empty() ? std::string("RAST") : stem) + ".patch.json";
}

std::string lines_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

std::string names_of(const std::vector<page::bridge::Input>& files)
{
    std::string names;
    for (const auto& f : files)
        names += (names.empty() ? "" : ", ") + rastdat::safe(std::string_view(f.name));
    return names;
}

}  // namespace

namespace page {

void save_patch()
{
    const std::vector<bridge::Input> in = bridge::take_inputs();
    if (in.empty()) {
        bridge::say("These kept edits have no file as opened in this page: save the patch against the file they "
                    "were made on (against a file…).",
                    bridge::Tone::error);
        return;
    }
    // A is the file given, B the data as it stands, each as a save would
    // write it (every parms[0] set from its name), as diff --patch loads them.
    encode();
    const rastdat::data_state b = rastdat::data_state::capture();
    decode(in.front().bytes);
    encode();
    const rastdat::data_state a = rastdat::data_state::capture();
    restore(b);
    const rastdat::patch p = rastdat::patch_of(rastdat::compare(a, b));
    const std::string name = patch_file_name(bridge::open_name());
    bridge::download(name, "application/json", rastdat::write_patch(p));
    bridge::show_output("");
    const std::string against = rastdat::safe(std::string_view(in.front().name));
    bridge::say(p.empty() ? "Saved " + name + ": the data as it stands changes nothing against " + against + "."
                          : "Saved " + name + ": what the data as it stands changes against " + against + ".",
                bridge::Tone::news);
}

void apply_patches(Force force)
{
    const std::vector<bridge::Input> files = bridge::take_inputs();
    bridge::offer_apply_anyway(false);
    rastdat::named_patches read;
    for (const auto& f : files) {
        const rastdat::apply_verdict v = rastdat::read_named_patch(f.name, f.bytes, read);
        if (v.status != rastdat::status_same) {
            bridge::show_output("");
            bridge::say(v.lines.front(), bridge::Tone::error);
            return;
        }
    }
    const rastdat::data_state before = rastdat::data_state::capture();
    const rastdat::apply_verdict v = rastdat::apply_patches(read, force == Force::yes, bridge::open_name());
    if (v.status == rastdat::status_trouble) {
        restore(before);
        bridge::show_output("");
        bridge::say(v.lines.front(), bridge::Tone::error);
        return;
    }
    bridge::show_output(lines_text(v.lines));
    if (v.status != rastdat::status_same) {
        restore(before);
        bridge::offer_apply_anyway(true);
        bridge::say("Nothing changed: " + names_of(files) +
                        " do not fit the data as it stands (below). Apply anyway makes the patches' values win.",
                    bridge::Tone::error);
        return;
    }
    bridge::say("Applied " + names_of(files) +
                    (v.lines.empty() ? "." : "; the patches' values won where the data held others (below)."),
                bridge::Tone::news);
    throw Restart{Reopen::same_data};
}

}  // namespace page
