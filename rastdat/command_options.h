// SPDX-License-Identifier: MIT
#pragma once
// What a command's file says of its arguments and options, bound to its
// CLI11 subcommand in command_options.cpp alone: every file that includes
// CLI11's header builds that header's static objects at each start.
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace rastdat {

class command_options {
public:
    explicit command_options(CLI::App& sub) : sub_(sub) {}

    // An argument, or an option when the name starts with "-", taking a value.
    command_options& add(const std::string& name, std::string& to, const std::string& help);
    command_options& add(const std::string& name, std::optional<std::string>& to, const std::string& help);
    command_options& add(const std::string& name, std::vector<std::string>& to, const std::string& help);
    command_options& flag(const std::string& name, bool& to, const std::string& help);

    // Of the one added last: it must be given; it takes `min` to `max`
    // values; its value is one of `values`; it is given only with `other`.
    command_options& required();
    command_options& expected(int min, int max);
    command_options& one_of(const std::vector<std::string>& values);
    command_options& needs(const std::string& other);

private:
    CLI::App& sub_;
    CLI::Option* last_ = nullptr;
};

}  // namespace rastdat
