// SPDX-License-Identifier: MIT
#include "rastdat/command_options.h"

#include <CLI/CLI.hpp>

namespace rastdat {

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
