// SPDX-License-Identifier: MIT
#include "rastdat/data.h"

#include <string_view>

#include "datafile/safe_file.h"
#include "rastdat/json_import.h"
#include "rastdat/text.h"

namespace rastdat {

// Wraps loading and saving of a data file with a size limit, tests for plainly wrong input, and
// wording for messages. Loading returns nullopt or a reason to which the caller adds the file's
// name. Saving returns an outcome that holds an error, a note or neither, but not both.
std::string read_failure(const safeio::ReadFailure& f, std::size_t limit)
{
    // The shift turns bytes into MiB: max_input, 2^30 + 2^20 bytes, gives 1025.
    if (f.too_large)
        return "larger than the " + std::to_string(limit >> 20) + " MiB that rastdat reads";
    return f.reason;
}

std::optional<std::string> load_data_file(const std::string& path, data_file& file, load_notes* notes)
{
    // The tests below need the loaded header, so by the time they refuse, `file` is already
    // filled; a caller must stop on a returned reason.
    if (const auto failed = load_data(path, file, notes, max_data_file))
        return "cannot read: " + read_failure(*failed, max_data_file);
    // The header is opaque, so any bytes may begin a data file; but never
    // fewer than the header's, and never text.
    if (file.head.size() < a1_len)
        return "not a data file: " + std::to_string(file.head.size()) + (file.head.size() == 1 ? " byte" : " bytes") +
               ", shorter than a data file's " + std::to_string(a1_len) + "-byte header";
    if (reads_as_text(file.head)) {
        const std::string_view text(reinterpret_cast<const char*>(file.head.data()), file.head.size());
        return looks_like_json(text) ? "not a data file: JSON text (apply takes a patch, import an export)"
                                     : "not a data file: it is text";
    }
    return std::nullopt;
}

write_outcome write_data_file(const data_file& file, bool backup)
{
    safeio::ReplaceOptions options;
    // An empty suffix is how the save is told to keep no backup.
    if (!backup)
        options.backup_suffix.clear();
    const safeio::SaveReport r = save_data(file, options);
    write_outcome out;
    if (r.ok) {
        // A failed backup becomes a note and not an error, as the new content is in place.
        if (r.backup == safeio::SaveReport::Backup::failed)
            out.note = "cannot make the backup " + r.backup_path + ": " + r.backup_error + "; the file is saved";
        return out;
    }
    std::string e = r.failure("it");
    // Tells the user where the new content was left when the file could not be replaced.
    if (!r.recovery.empty())
        e += ", the new content is in " + r.recovery;
    out.error = e;
    return out;
}

}  // namespace rastdat
