// SPDX-License-Identifier: MIT
#include "rastdat/command_support.h"

#include <algorithm>
#include <iostream>
#include <iterator>

#include <sys/stat.h>

#include "datafile/format.h"
#include "datafile/safe_file.h"
#include "rastdat/data.h"
#include "rastdat/record_name.h"
#include "rastdat/status.h"
#include "rastdat/text.h"

namespace rastdat {

// Carries the input, output and message handling that the commands share. Failures go through one
// message function, whose status the writers return as the exit status, while the loader turns it
// into false. A command that changes a data file loads it with load_to_change, alters the global
// record table, then calls save_if_changed, which builds the new bytes from that table and uses
// the data_file for the bytes as read.
int trouble(std::ostream& err, const std::string& file, const std::string& why)
{
    err << "rastdat: " << safe(file) << ": " << why << "\n";
    return status_trouble;
}

std::string input_name(const std::string& input) { return input == "-" ? "standard input" : input; }

bool read_input(const std::string& input, std::string& text, std::string& why)
{
    std::vector<uint8_t> bytes;
    if (const auto failed = safeio::read_input(input, bytes, max_input)) {
        why = "cannot read: " + read_failure(*failed, max_input);
        return false;
    }
    if (const auto why_not = not_utf8_text(bytes)) {
        why = *why_not;
        return false;
    }
    // Assigned only after both checks pass, so a failed call leaves the caller's string as it was.
    text.assign(bytes.begin(), bytes.end());
    return true;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    // A failed stat gives false, so an output that does not exist yet matches no input. Inode
    // numbers repeat across file systems, hence the device is compared too.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int write_text(const std::string& text, const std::optional<std::string>& to, std::ostream& out, std::ostream& err,
               const std::vector<std::string>& reads)
{
    // The whole text goes over as one piece; the span only borrows `text`, which outlives this
    // call.
    return write_text([&text](const auto& put) {
        return put(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }, to, out, err, reads);
}

int write_text(const safeio::content_writer& write, const std::optional<std::string>& to, std::ostream& out,
               std::ostream& err, const std::vector<std::string>& reads)
{
    if (to && *to != "-") {
        // An input of "-" is skipped, since it stands for standard input and not for a path to
        // compare.
        for (const auto& r : reads)
            if (r != "-" && same_file(*to, r))
                return trouble(err, *to, "cannot write: it is the data file " + safe(r) + " itself");
        if (const auto why = safeio::save_atomically(to->c_str(), write))
            return trouble(err, *to, "cannot write: " + *why);
        return status_same;
    }
    (void)write([&out](std::span<const uint8_t> b) {
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return static_cast<bool>(out);
    });
    // Flushing first brings out an error on bytes still buffered, such as a full disk, so that the
    // test below sees it.
    out.flush();
    if (!out)
        return trouble(err, "standard output", "cannot write");
    return status_same;
}

bool load_to_change(const std::string& file, data_file& raw, std::ostream& err)
{
    if (file == "-") {
        trouble(err, file, "standard input cannot be written back: name the data file (./- for a file named -)");
        return false;
    }
    if (const auto why = load_data_file(file, raw)) {
        trouble(err, file, *why);
        return false;
    }
    return true;
}

int save_if_changed(const data_file& file, std::ostream& err, bool backup)
{
    // Setting a figure to the value it already has ends here, with no write and no backup made.
    if (safeio::equal(saved_image().bytes(), file.as_read()))
        return status_same;
    const write_outcome w = write_data_file(file, backup);
    if (w.error)
        return trouble(err, file.path, "cannot write: " + safe(*w.error));
    // A note leaves the status alone, because the save itself worked.
    if (w.note)
        err << "rastdat: note: " << safe(file.path) << ": " << safe(*w.note) << "\n";
    return status_same;
}

void note_moved(const import_result& r, std::ostream& err)
{
    // Each m.record indexes sys directly, so it must be a valid record number.
    for (const auto& m : r.moved)
        err << "rastdat: note: " << record_title(m.record, sys[static_cast<std::size_t>(m.record)]) << ": "
            << m.f->label << " now " << m.value << " (it shares a byte with a changed figure)\n";
}

}  // namespace rastdat
