// SPDX-License-Identifier: MIT
#include "rastdat/json_shape.h"

#include <algorithm>

#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

using json = nlohmann::json;

void expect_top(const json_document& doc, const char* what, const char* format, int version,
                std::initializer_list<const char*> members)
{
    const json& d = doc.root();
    if (!d.is_object()) {
        place p;
        p.line = 1;
        fail(p, std::string(json_document::type_name(d)) + " where " + what + " object belongs");
    }
    // Runs before the format and version tests, so a text of another format may be reported for an
    // unknown member first.
    for (auto it = d.begin(); it != d.end(); ++it) {
        const std::string& key = it.key();
        if (key != "format" && key != "version" && key != "$schema" &&
            std::find_if(members.begin(), members.end(), [&key](const char* m) { return key == m; }) == members.end())
            fail(doc.at("/" + key), "unknown member \"" + safe(key) + "\"");
    }
    // "$schema" names the schema (older texts have none): any text.
    if (d.contains("$schema") && !d["$schema"].is_string())
        fail(doc.top("$schema"), std::string(json_document::type_name(d["$schema"])) + " where a string belongs");
    // The order of the tests matters: operator[] on a const json requires that the key exists.
    if (!d.contains("format") || !d["format"].is_string() || d["format"] != format)
        fail(doc.top("format"), std::string("not \"") + format + "\"");
    // The integer test refuses 1.0, which nlohmann would compare as equal to 1.
    if (!d.contains("version") || !d["version"].is_number_integer() || d["version"] != version)
        fail(doc.top("version"), "not " + std::to_string(version));
}

place entry_at(const json_document& doc, std::size_t k, const std::string& member)
{
    // A JSON pointer: k = 3 and "side" give "/records/3/side"; an empty member gives "/records/3",
    // since a trailing slash would name a member with an empty key.
    const std::string path = "/records/" + std::to_string(k);
    place p = doc.at(member.empty() ? path : path + "/" + member);
    p.entry = "records[" + std::to_string(k) + "]";
    p.member = member;
    return p;
}

int16_t record_of(const json_document& doc, const json& r, std::size_t k)
{
    // Comes first because contains() is false for anything but an object, which would then be
    // reported as lacking "side".
    if (!r.is_object())
        fail(entry_at(doc, k, ""), std::string(json_document::type_name(r)) + " where a record object belongs");
    for (const char* key : {"side", "position"})
        if (!r.contains(key))
            fail(entry_at(doc, k, ""), std::string("no \"") + key + "\"");
    const place side_at = entry_at(doc, k, "side"), pos_at = entry_at(doc, k, "position");
    const std::string& side = json_document::text(r["side"], side_at);
    position_given pos;
    // A null position leaves pos as default-constructed, meaning none was given; 2 gives the value
    // 2, shown as "2" in messages.
    if (!r["position"].is_null()) {
        pos = {true, json_document::integer(r["position"], pos_at), ""};
        pos.shown = std::to_string(*pos.value);
    }
    return record_named(side, side_at, pos, pos_at, "null");
}

}  // namespace rastdat
