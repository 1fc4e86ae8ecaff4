// SPDX-License-Identifier: MIT
#pragma once
// JSON read with the line of every value: an nlohmann::json_sax_t consumer
// that builds the document and notes each value's line by its path
// ("/records/3/UNIT COST"), so that a message can name the line. It refuses
// a member given twice and nesting deeper than `max_depth`; a syntax error
// names its line and column. The typed reads say what they found instead.
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rastdat/place.h"

namespace rastdat {

class json_document {
public:
    // Parses `text`; throws input_error with the line (and column) at fault.
    json_document(std::string_view text, std::size_t max_depth);

    const nlohmann::json& root() const { return root_; }

    // The place of the value at `path`: its line, when it is there.
    place at(const std::string& path) const;

    // The place of the top member `key`, named.
    place top(const std::string& key) const;

    // "a string", "a fraction", ...: what a value is, for messages.
    static const char* type_name(const nlohmann::json& v);

    // The value as a string, as an integer, as hex (of `len` bytes when
    // given); else input_error at `where` saying what it is instead.
    static const std::string& text(const nlohmann::json& v, const place& where);
    static int64_t integer(const nlohmann::json& v, const place& where);
    static std::vector<uint8_t> hex(const nlohmann::json& v, const place& where, std::optional<std::size_t> len);

private:
    nlohmann::json root_;
    std::map<std::string, std::size_t> lines_;
};

}  // namespace rastdat
