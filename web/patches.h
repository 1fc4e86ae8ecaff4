// SPDX-License-Identifier: MIT
#pragma once
// Mods as patches in the page: Save as patch writes what `rastdat diff
// --patch` writes for a file and the data as it stands, Apply patch applies
// patches as `rastdat apply` does, with rastdat's own code for both.
// (With rastdat's other formats, this is what a module loaded when a button
// is first used would hold: nothing of the editor's screens calls it.)

namespace page {

// Downloads NAME.patch.json: what the data as it stands changes against
// the file the page holds (the file as opened, or one the user picked).
void save_patch();

// Applies the patches the page holds, in their order, to the data as it
// stands; `force` as apply's --force. Applied, the screens start again over
// the new data (throws Restart); refused, nothing changed. Either way the
// page shows apply's lines.
enum class Force { no, yes };
void apply_patches(Force force);

}  // namespace page
