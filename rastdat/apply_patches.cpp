// SPDX-License-Identifier: MIT
#include "rastdat/apply_patches.h"

#include "datafile/format.h"
#include "rastdat/status.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// The one line of trouble, as `trouble` words it after the program's name.
apply_verdict refused(const std::string& name, const std::string& why)
{
    return {status_trouble, {safe(name) + ": " + why}};
}

}  // namespace

apply_verdict read_named_patch(const std::string& name, std::string_view text, named_patches& into)
{
    try {
        into.emplace_back(name, read_patch(text));
    } catch (const input_error& e) {
        return refused(name, e.what());
    }
    return {status_same, {}};
}

apply_verdict read_named_patch(const std::string& name, std::span<const uint8_t> bytes, named_patches& into)
{
    if (const auto why = not_utf8_text(bytes))
        return refused(name, *why);
    return read_named_patch(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), into);
}

apply_verdict apply_patches(const named_patches& patches, bool force, const std::string& file_name)
{
    // The data as it was, but for its tail (tail_as_loaded keeps that once a
    // patch changes it), which the lines of the patches after the first name.
    const data_snapshot as_read{sys, a1, a2, a3, {}};
    std::vector<std::pair<std::string, patch_finding>> found;
    for (const auto& [name, p] : patches) {
        try {
            for (auto& f : apply_patch(p, force ? on_conflict::take : on_conflict::keep, name, file_name, &as_read))
                found.emplace_back(name, std::move(f));
        } catch (const input_error& e) {
            return refused(name, e.what());
        }
    }
    apply_verdict v{status_same, {}};
    const char* kind = force ? "override" : "conflict";
    for (const auto& [name, f] : found)
        v.lines.push_back(safe(name) + ": " + kind + ": " + f.where + ": " + f.text);
    if (!found.empty() && !force) {
        v.lines.push_back(safe(file_name) + ": " + std::to_string(found.size()) +
                          (found.size() == 1 ? " conflict" : " conflicts") +
                          ", nothing written (--force makes the patches' values win)");
        v.status = status_differ;
    }
    return v;
}

}  // namespace rastdat
