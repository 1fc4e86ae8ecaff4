#include "rastdat/data.h"

#include <iostream>
#include <iterator>

#include "datafile/safe_file.h"

namespace rastdat {

bool read_standard_input(std::vector<uint8_t>& bytes)
{
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
}

std::optional<std::string> load_data_file(const std::string& path, std::vector<uint8_t>& bytes,
                                          load_notes* notes)
{
    if (path == "-") {
        if (!read_standard_input(bytes))
            return std::string("cannot read standard input");
    } else if (const auto failed = read_file(path.c_str(), bytes)) {
        return failed->reason;
    }
    decode(bytes, notes);
    return std::nullopt;
}

write_outcome write_data_file(const std::string& path, std::span<const uint8_t> old_bytes,
                              std::span<const uint8_t> new_bytes, bool backup)
{
    ReplaceOptions options;
    if (!backup)
        options.backup_suffix.clear();
    const SaveReport r = replace_file(path, new_bytes, old_bytes, options);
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
