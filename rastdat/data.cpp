#include "rastdat/data.h"

#include "datafile/safe_file.h"

namespace rastdat {

data_state data_state::capture() { return {sys, a1, a2, a3, tail}; }

std::optional<std::string> load_data_file(const std::string& path, std::vector<uint8_t>& bytes,
                                          load_notes* notes)
{
    if (const auto failed = read_file(path.c_str(), bytes))
        return failed->reason;
    decode(bytes, notes);
    return std::nullopt;
}

write_outcome write_data_file(const std::string& path, std::span<const uint8_t> old_bytes,
                              std::span<const uint8_t> new_bytes)
{
    const SaveReport r = replace_file(path, new_bytes, old_bytes);
    write_outcome out;
    if (r.ok) {
        if (r.backup == SaveReport::Backup::failed)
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
