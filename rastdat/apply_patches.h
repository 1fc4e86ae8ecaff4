// SPDX-License-Identifier: MIT
#pragma once
// apply's judgement on patches in memory, apart from reading files and
// printing: patches read from their text, applied in order to the loaded
// data, and the verdict with apply's lines. rastdat apply and the web page
// both answer with it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rastdat/patch.h"

namespace rastdat {

// Patches as read, each with the name messages call it by.
using named_patches = std::vector<std::pair<std::string, patch>>;

// What came of reading or applying patches.
struct apply_verdict {
    // status_same: read, or applied (the data in memory is to be saved);
    // status_differ: conflicts without force, nothing to save;
    // status_trouble: a patch that cannot be read or stored.
    int status;
    // apply's lines, each as it prints them after "rastdat: ".
    std::vector<std::string> lines;
};

// read_patch of `text` added to `into`; a bad patch gets apply's one line
// and status_trouble.
apply_verdict read_named_patch(const std::string& name, std::string_view text, named_patches& into);
// The same for a patch's bytes as a file holds them, which must be its
// UTF-8 text (not_utf8_text) as apply reads them.
apply_verdict read_named_patch(const std::string& name, std::span<const uint8_t> bytes, named_patches& into);

// Applies `patches` in order to the loaded data (sys, a1..a3, tail): with
// `force`, a conflict takes the patch's value and is listed as an override;
// without, any conflict is listed and the verdict is status_differ.
// `file_name` is how the lines call the data. Unless the verdict is
// status_same, memory may hold part of the patches: the caller writes
// nothing, or puts back what it held.
apply_verdict apply_patches(const named_patches& patches, bool force, const std::string& file_name);

}  // namespace rastdat
