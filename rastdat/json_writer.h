// SPDX-License-Identifier: MIT
#pragma once
// JSON written as text, a member at a time. Its contract: the bytes are
// those of nlohmann's dump(2) of the same document (members in the order
// written, two spaces an indent, ": " after a key, nlohmann's escapes), as
// every export has been, so that exports kept under version control diff
// line by line from one release to the next (a test holds the export to
// dump(2)). The export is written with it rather than built as a document
// and dumped, which took most of an export's time; a patch, which is small,
// is built as nlohmann's document and dumped (patch_json.cpp).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rastdat {

class json_writer {
public:
    void open(char bracket)
    {
        text_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket)
    {
        --depth_;
        text_ += '\n';
        text_.append(2 * depth_, ' ');
        text_ += bracket;
        first_ = false;
    }
    // The start of a member or an element: its line and indent, and the key.
    void key(std::string_view k)
    {
        item();
        quoted(k);
        text_ += ": ";
    }
    void item()
    {
        text_ += first_ ? "\n" : ",\n";
        text_.append(2 * depth_, ' ');
        first_ = false;
    }
    void value(std::string_view t) { quoted(t); }
    // Hex digits and dots, which need no escapes.
    void hex_value(std::string_view t)
    {
        text_ += '"';
        text_ += t;
        text_ += '"';
    }
    void value(int32_t v) { text_ += std::to_string(v); }
    void null() { text_ += "null"; }
    // Text as it stands: the tail's quotes, sent apart from its hex.
    void raw(std::string_view t) { text_ += t; }
    std::string& text() { return text_; }

private:
    // nlohmann's escapes; the text is ASCII (names that are not printable go
    // in hex).
    void quoted(std::string_view t)
    {
        static constexpr char hex[] = "0123456789abcdef";
        const auto plain = [](unsigned char b) { return b >= 0x20 && b != '"' && b != '\\'; };
        text_ += '"';
        std::size_t k = 0;
        while (k < t.size()) {
            std::size_t run = k;
            while (run < t.size() && plain(static_cast<unsigned char>(t[run])))
                ++run;
            text_.append(t.substr(k, run - k));
            if (run == t.size())
                break;
            const auto b = static_cast<unsigned char>(t[run]);
            switch (b) {
            case '"': text_ += "\\\""; break;
            case '\\': text_ += "\\\\"; break;
            case '\b': text_ += "\\b"; break;
            case '\f': text_ += "\\f"; break;
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            case '\t': text_ += "\\t"; break;
            default:
                text_ += "\\u00";
                text_ += hex[b >> 4];
                text_ += hex[b & 15];
            }
            k = run + 1;
        }
        text_ += '"';
    }

    std::string text_;
    std::size_t depth_ = 0;
    bool first_ = true;
};

}  // namespace rastdat
