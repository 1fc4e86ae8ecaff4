// SPDX-License-Identifier: MIT
#include "rastdat/command_options.h"

#include <CLI/CLI.hpp>

namespace rastdat {

namespace {

// The help's usage line without the hidden positional below.
class usage_formatter : public CLI::Formatter {
public:
    std::string make_option_usage(const CLI::Option* opt) const override
    {
        return opt->get_group().empty() ? "" : CLI::Formatter::make_option_usage(opt);
    }
};

}  // namespace

command_options& command_options::add(const std::string& name, std::string& to, const std::string& help)
{
    last_ = sub_.add_option(name, to, help);
    return *this;
}

command_options& command_options::add(const std::string& name, std::optional<std::string>& to,
                                      const std::string& help)
{
    last_ = sub_.add_option(name, to, help);
    return *this;
}

command_options& command_options::add(const std::string& name, std::vector<std::string>& to,
                                      const std::string& help)
{
    last_ = sub_.add_option(name, to, help);
    // CLI11 2.1 takes a "--" for the parent command's once every positional
    // holds a value, and a list holds one from its first: a hidden
    // positional that never gets one (the list takes every argument) keeps
    // "--" here, where it ends the options, so that "apply MOD -- FILE" works.
    sub_.add_option("end-of-options")->group("");
    sub_.formatter(std::make_shared<usage_formatter>());
    return *this;
}

command_options& command_options::flag(const std::string& name, bool& to, const std::string& help)
{
    last_ = sub_.add_flag(name, to, help);
    return *this;
}

command_options& command_options::required()
{
    last_->required();
    return *this;
}

command_options& command_options::expected(int min, int max)
{
    last_->expected(min, max);
    return *this;
}

command_options& command_options::one_of(const std::vector<std::string>& values)
{
    last_->check(CLI::IsMember(values));
    return *this;
}

command_options& command_options::needs(const std::string& other)
{
    last_->needs(other);
    return *this;
}

}  // namespace rastdat
