#include "rastedit/driver.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "datafile/format.h"
#include "datafile/rastfile.h"
#include "datafile/safe_file.h"

namespace {

// Keeps `bytes` in a new recovery file; the end of a message that says where
// they are, or why they could not be kept.
std::string keep_edits(const std::vector<uint8_t>& bytes)
{
    std::string written;
    if (const auto err = write_recovery(recovery_file, {bytes}, written))
        return std::string(", and the edits could not be kept in ") + recovery_file + ": " + *err;
    return ", the edits are in " + written;
}

}  // namespace

void rastin()
{
    if (const auto failed = load_rast()) {
        // The first line is the loader's message as it always was, without a
        // line end; the reason follows on a line of its own.
        std::fputs("FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY ", stderr);
        if (!failed->missing)
            std::fprintf(stderr, "\n%s: %s: %s\n", program_name, rast_dat, failed->reason.c_str());
        std::exit(255);
    }
}

void rastout()
{
    const std::vector<uint8_t> file = encode();
    const SaveReport r = save_rast(file, recovery_file);
    if (r.ok) {
        if (r.backup == SaveReport::Backup::failed)
            std::fprintf(stderr, "%s: cannot make the backup %s: %s; %s is saved\n", program_name,
                         r.backup_path.c_str(), r.backup_error.c_str(), rast_dat);
        return;
    }
    std::string what = std::string(program_name) + ": cannot save " + rast_dat + ": " + r.failure(rast_dat);
    what += r.recovery.empty() ? keep_edits(file) : ", the edits are in " + r.recovery;
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

int end_early(int status, const std::string& why, bool edited)
{
    std::string what = why + "; " + rast_dat + " is unchanged";
    if (edited)
        what += keep_edits(encode());
    std::fprintf(stderr, "%s\n", what.c_str());
    return status;
}
