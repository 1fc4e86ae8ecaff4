// SPDX-License-Identifier: MIT
#pragma once
// rastdat's commands, one file each (cmd_show.cpp, ...). Each file states
// its command's options (setup_*, through command_options) and implements the
// command (cmd_*): output to `out`, its one line of trouble to `err`, the
// exit status returned (status.h). main holds the table of them.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rastdat/command_options.h"
#include "rastdat/status.h"

namespace rastdat {

enum class text_format { json, csv };

// A command as main's table lists it: its name, its one-line help, and the
// function that adds its options to its subcommand and returns the run.
struct command {
    const char* name;
    const char* help;
    std::function<int()> (*setup)(command_options& sub);
};

std::function<int()> setup_show(command_options& sub);
std::function<int()> setup_export(command_options& sub);
std::function<int()> setup_import(command_options& sub);
std::function<int()> setup_diff(command_options& sub);
std::function<int()> setup_check(command_options& sub);
std::function<int()> setup_set(command_options& sub);
std::function<int()> setup_apply(command_options& sub);
std::function<int()> setup_merge(command_options& sub);

// The table of every record, or with `record` that one.
int cmd_show(const std::string& file, const std::optional<std::string>& record, std::ostream& out,
             std::ostream& err);
int cmd_export(const std::string& file, text_format format, const std::optional<std::string>& to, std::ostream& out,
               std::ostream& err);
// `input` "-" reads standard input; without `format` the text says which it is.
int cmd_import(const std::string& input, const std::string& file, std::optional<text_format> format,
               std::ostream& err);
int cmd_diff(const std::string& a, const std::string& b, std::ostream& out, std::ostream& err);
// The patch from A to B, to `to` or `out`.
int cmd_diff_patch(const std::string& a, const std::string& b, const std::optional<std::string>& to,
                   std::ostream& out, std::ostream& err);
// The patches applied in order to `file`; with `force` their values win.
int cmd_apply(const std::vector<std::string>& patches, const std::string& file, bool force, std::ostream& err);
// BASE..THEIRS applied onto OURS, the result written to OURS.
int cmd_merge(const std::string& base, const std::string& ours, const std::string& theirs, std::ostream& err);
int cmd_check(const std::string& file, bool as_json, std::ostream& out, std::ostream& err);
int cmd_set(const std::string& file, const std::string& record, const std::vector<std::string>& assignments,
            std::ostream& err);

}  // namespace rastdat
