#pragma once
// rastdat's commands. Each writes its output to `out`, its one line of
// trouble to `err`, and returns the exit status.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace rastdat {

// Exit status for bad input and for a file that cannot be read or written.
inline constexpr int status_trouble = 2;

enum class text_format { json, csv };

int cmd_show(const std::string& file, std::ostream& out, std::ostream& err);
int cmd_export(const std::string& file, text_format format, const std::optional<std::string>& to, std::ostream& out,
               std::ostream& err);
// `input` "-" reads standard input; without `format` the text says which it is.
int cmd_import(const std::string& input, const std::string& file, std::optional<text_format> format,
               std::ostream& err);
// 0 the same, 1 different, 2 trouble.
int cmd_diff(const std::string& a, const std::string& b, std::ostream& out, std::ostream& err);
// 0 loads and saves back unchanged, 1 would not, 2 trouble.
int cmd_check(const std::string& file, bool as_json, std::ostream& out, std::ostream& err);
int cmd_set(const std::string& file, const std::string& record, const std::vector<std::string>& assignments,
            std::ostream& err);

}  // namespace rastdat
