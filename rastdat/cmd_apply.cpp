// SPDX-License-Identifier: MIT
// rastdat apply: patches applied in order to a data file, with the safe
// save; conflicts stop it unless --force.
#include <iostream>
#include <memory>

#include "datafile/safe_file.h"
#include "rastdat/apply_patches.h"
#include "rastdat/command_support.h"
#include "rastdat/commands.h"
#include "rastdat/data.h"
#include "rastdat/json_import.h"
#include "rastdat/status.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// Whether the last of two or more arguments is the data file: when it is
// no JSON text (a patch is one; a data file, whatever its first byte, is
// never text).
bool names_data_file(const std::string& arg)
{
    if (arg == "-" || arg.ends_with(".json"))
        return false;
    std::vector<uint8_t> bytes;
    if (safeio::read_file(arg.c_str(), bytes, max_data_file))
        return true;  // it cannot be read (or is too large): the data file's message says so
    return !reads_as_text(bytes) ||
           !looks_like_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// apply's lines on `err`; returns the verdict's status.
int say(const apply_verdict& v, std::ostream& err)
{
    for (const auto& l : v.lines)
        err << "rastdat: " << l << "\n";
    return v.status;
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
    named_patches read;
    for (const auto& m : patches) {
        std::string text, why;
        if (!read_input(m, text, why))
            return trouble(err, input_name(m), why);
        if (const apply_verdict v = read_named_patch(input_name(m), text, read); v.status != status_same)
            return say(v, err);
    }
    data_file bytes;
    if (!load_to_change(file, bytes, err))
        return status_trouble;
    const apply_verdict v = apply_patches(read, force, file);
    if (const int status = say(v, err); status != status_same)
        return status;
    return save_if_changed(bytes, err);
}

}  // namespace rastdat
