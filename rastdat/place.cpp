// SPDX-License-Identifier: MIT
#include "rastdat/place.h"

namespace rastdat {

// Joins the parts a place has with ": " and puts the result before a message thrown as
// input_error. Column and column name appear only along with a line number, and a record follows
// its entry in brackets when both are set.
std::string place::text() const
{
    std::string t;
    auto part = [&t](const std::string& p) { t += (t.empty() ? "" : ": ") + p; };
    if (line > 0) {
        std::string l = "line " + std::to_string(line);
        if (column > 0)
            l += ", column " + std::to_string(column);
        if (!column_name.empty())
            l += " (" + column_name + ")";
        part(l);
    }
    if (!entry.empty())
        part(record.empty() ? entry : entry + " (" + record + ")");
    else if (!record.empty())
        part(record);
    if (!member.empty())
        part(member);
    return t;
}

place place::record_only() const
{
    place p;
    p.entry = entry;
    p.record = record;
    return p;
}

void fail(const place& at, const std::string& what)
{
    const std::string where = at.text();
    // An empty place adds no leading ": ".
    throw input_error(where.empty() ? what : where + ": " + what);
}

void fail(const std::string& what) { throw input_error(what); }

}  // namespace rastdat
