// SPDX-License-Identifier: MIT
#include "rastedit/driver.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "datafile/format.h"
#include "datafile/rastfile.h"
#include "datafile/replace_file.h"
#include "datafile/safe_file.h"

namespace {

// Keeps the records in memory in a new recovery file; the end of a message
// that says where they are, or why they could not be kept.
std::string keep_edits()
{
    std::string written;
    try {
        if (const auto err = safeio::write_recovery(recovery_file, saved_image().bytes(), written))
            return std::string(", and the edits could not be kept in ") + recovery_file + ": " + *err;
    } catch (const std::bad_alloc&) {
        return std::string(", and the edits could not be kept in ") + recovery_file + ": out of memory";
    }
    return ", the edits are in " + written;
}

}  // namespace

void rastin()
{
    std::optional<safeio::ReadFailure> failed;
    try {
        failed = load_rast();
    } catch (const std::bad_alloc&) {
        failed = safeio::ReadFailure{false, false, "out of memory"};
    }
    if (failed) {
        // The first line is the loader's message as it always was, without a
        // line end; the reason follows on a line of its own.
        std::fputs(cannot_load_message, stderr);
        if (!failed->missing)
            std::fprintf(stderr, "\n%s: %s: %s\n", program_name, rast_dat, failed->reason.c_str());
        std::exit(255);
    }
}

void rastout()
{
    safeio::SaveReport r;
    try {
        r = save_rast(recovery_file);
    } catch (const std::bad_alloc&) {
        // Whatever the save had begun is undone by now (its temporary file
        // removed as it unwound); the file is as it was.
        r = safeio::SaveReport{};
        r.error = "out of memory";
    }
    if (r.ok) {
        if (r.backup == safeio::SaveReport::Backup::failed)
            std::fprintf(stderr, "%s: cannot make the backup %s: %s; %s is saved\n", program_name,
                         r.backup_path.c_str(), r.backup_error.c_str(), rast_dat);
        return;
    }
    std::string what = std::string(program_name) + ": cannot save " + rast_dat + ": " + r.failure(rast_dat);
    what += r.recovery.empty() ? keep_edits() : ", the edits are in " + r.recovery;
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

int end_early(int status, const std::string& why, bool edited)
{
    std::string what = why + "; " + rast_dat + " is unchanged";
    if (edited)
        what += keep_edits();
    std::fprintf(stderr, "%s\n", what.c_str());
    return status;
}
