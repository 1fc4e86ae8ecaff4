#include "rastedit/driver.h"

#include <cstdio>

#include "datafile/format.h"
#include "datafile/safe_file.h"

int end_early(int status, const std::string& why, bool edited)
{
    std::string what = why + "; RAST.DAT is unchanged";
    if (edited) {
        const auto bytes = encode();
        if (const auto err = save_atomically(recovery_file, bytes))
            what += std::string(", and the edits could not be kept in ") + recovery_file + ": " + *err;
        else
            what += std::string(", the edits are in ") + recovery_file;
    }
    std::fprintf(stderr, "%s\n", what.c_str());
    return status;
}
