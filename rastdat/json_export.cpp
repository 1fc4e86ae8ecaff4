// SPDX-License-Identifier: MIT
// The JSON export written: the record table and the blocks whole, so that
// an import rebuilds the file, through json_writer, the tail a block at a
// time.
#include "rastdat/json_export.h"

#include "core/records.h"
#include "datafile/format.h"
#include "rastdat/changes.h"
#include "rastdat/json_writer.h"
#include "rastdat/record_name.h"
#include "rastdat/text.h"

namespace rastdat {

namespace {

// The parameter block, two characters a byte: ".." for the bytes that the
// name and the figures give, hex for the rest.
std::string block_text(const systems& s, int16_t row)
{
    const auto owned = owned_bytes(row);
    const auto n = static_cast<std::size_t>(ct[static_cast<std::size_t>(row)]);
    std::string t = hex_of(std::span(s.parms).first(n));
    for (std::size_t j = 0; j < n; ++j)
        if (owned[j])
            t.replace(2 * j, 2, "..");
    return t;
}


void record_members(json_writer& out, int16_t i)
{
    const systems& s = sys[static_cast<std::size_t>(i)];
    const int16_t row = layout_row(i);
    out.open('{');
    out.key("side");
    out.value(side_name(i));
    out.key("position");
    if (const auto p = list_position(i))
        out.value(*p);
    else
        out.null();
    const auto name = name_bytes(s);
    if (printable(name)) {
        out.key("name");
        out.value(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    } else {
        out.key("name_hex");
        out.hex_value(hex_of(name));
    }
    for (const auto& f : figures)
        if (has_figure(row, f)) {
            out.key(f.label);
            out.value(read_figure(s, row, f));
        }
    out.key("bytes");
    out.hex_value(block_text(s, row));
    out.close('}');
}

}  // namespace

bool write_json(const std::function<bool(std::span<const uint8_t>)>& put)
{
    const auto bytes = [](std::string_view t) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size());
    };
    json_writer out;
    out.open('{');
    out.key("format");
    out.value("rastdat");
    out.key("version");
    out.value(json_version);
    out.key("header");
    out.hex_value(hex_of(std::span(a1).first(a1_len)));
    out.key("middle");
    out.hex_value(hex_of(std::span(a2).first(a2_len)));
    out.key("trailer");
    out.hex_value(hex_of(std::span(a3).first(a3_len)));
    // The tail's hex goes out a block at a time between its quotes.
    out.key("tail");
    out.raw("\"");
    if (!put(bytes(out.text())))
        return false;
    out.text().clear();
    constexpr std::size_t block = 32 * 1024;
    for (std::size_t k = 0; k < tail.size(); k += block) {
        const std::string hex = hex_of(std::span(tail).subspan(k, std::min(block, tail.size() - k)));
        if (!put(bytes(hex)))
            return false;
    }
    out.raw("\"");
    out.key("records");
    out.open('[');
    for (int16_t i = 0; i < 42; ++i) {
        out.item();
        record_members(out, i);
    }
    out.close(']');
    // Last, so that every line before it stays as exports wrote it before.
    out.key("$schema");
    out.value(json_schema);
    out.close('}');
    out.raw("\n");
    return put(bytes(out.text()));
}

std::string export_json()
{
    std::string out;
    (void)write_json([&out](std::span<const uint8_t> b) {
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
        return true;
    });
    return out;
}

}  // namespace rastdat
