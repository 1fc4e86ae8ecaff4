// SPDX-License-Identifier: MIT
#include "rastdat/data.h"

#include "datafile/safe_file.h"

namespace rastdat {

std::string read_failure(const safeio::ReadFailure& f, std::size_t limit)
{
    if (f.too_large)
        return "larger than the " + std::to_string(limit >> 20) + " MiB that rastdat reads";
    return f.reason;
}

std::optional<std::string> load_data_file(const std::string& path, data_file& file, load_notes* notes)
{
    if (const auto failed = load_data(path, file, notes, max_data_file))
        return read_failure(*failed, max_data_file);
    return std::nullopt;
}

write_outcome write_data_file(const data_file& file, bool backup)
{
    safeio::ReplaceOptions options;
    if (!backup)
        options.backup_suffix.clear();
    const safeio::SaveReport r = save_data(file, options);
    write_outcome out;
    if (r.ok) {
        if (r.backup == safeio::SaveReport::Backup::failed)
            out.note = "cannot make the backup " + r.backup_path + ": " + r.backup_error + "; the file is saved";
        return out;
    }
    std::string e = r.failure("it");
    if (!r.recovery.empty())
        e += ", the new content is in " + r.recovery;
    out.error = e;
    return out;
}

}  // namespace rastdat
