// SPDX-License-Identifier: MIT
// rastdat apply: patches applied in order to a data file, with the safe
// save; conflicts stop it unless --force.
#include <iostream>
#include <memory>

#include "datafile/safe_file.h"
#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/json_format.h"
#include "rastdat/patch.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// Whether the last of two or more arguments is the data file: when it is
// no JSON text (a patch is one; a data file, by name or content, is not).
bool names_data_file(const std::string& arg)
{
    if (arg == "-" || arg.ends_with(".json"))
        return false;
    std::vector<uint8_t> bytes;
    if (safeio::read_file(arg.c_str(), bytes, max_data_file))
        return true;  // it cannot be read (or is too large): the data file's message says so
    return !looks_like_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::function<int()> setup_apply(command_options& sub)
{
    struct options {
        std::vector<std::string> args;
        bool force = false;
    };
    auto o = std::make_shared<options>();
    sub.add("ARGS", o->args,
            "MOD... [FILE]: the patches in order (- reads standard input), then the data file (default "
            "RAST.DAT; the last of two or more when it is no JSON text)")
        .required();
    sub.flag("--force", o->force, "On a conflict the patch's value wins; each override is listed");
    return [o] {
        std::vector<std::string> mods = o->args;
        std::string file = "RAST.DAT";
        if (mods.size() > 1 && names_data_file(mods.back())) {
            file = mods.back();
            mods.pop_back();
        }
        return cmd_apply(mods, file, o->force, std::cerr);
    };
}

int cmd_apply(const std::vector<std::string>& patches, const std::string& file, bool force, std::ostream& err)
{
    std::vector<std::pair<std::string, patch>> read;
    for (const auto& m : patches) {
        std::string text, why;
        if (!read_input(m, text, why))
            return trouble(err, input_name(m), why);
        try {
            read.emplace_back(m, read_patch(text));
        } catch (const input_error& e) {
            return trouble(err, input_name(m), e.what());
        }
    }
    data_file bytes;
    if (const auto why = load_data_file(file, bytes))
        return trouble(err, file, "cannot read: " + *why);
    std::vector<std::pair<std::string, patch_finding>> found;
    for (const auto& [name, p] : read) {
        try {
            for (auto& f : apply_patch(p, force ? on_conflict::take : on_conflict::keep, input_name(name), file))
                found.emplace_back(name, std::move(f));
        } catch (const input_error& e) {
            return trouble(err, input_name(name), e.what());
        }
    }
    const char* kind = force ? "override" : "conflict";
    for (const auto& [name, f] : found)
        err << "rastdat: " << safe(input_name(name)) << ": " << kind << ": " << f.where << ": " << f.text << "\n";
    if (!found.empty() && !force) {
        err << "rastdat: " << safe(file) << ": " << found.size() << (found.size() == 1 ? " conflict" : " conflicts")
            << ", nothing written (--force makes the patches' values win)\n";
        return status_differ;
    }
    return save_if_changed(bytes, err);
}

}  // namespace rastdat
