// SPDX-License-Identifier: MIT
// rastdat: RAST.DAT on the command line, over the editor's own data file
// code: one table of commands, each bound in its own file (commands.h).
#include <csignal>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/stop_signals.h"
#include "datafile/temp_file.h"

#include "rastdat/commands.h"
#include "rastdat/text.h"

namespace {

using namespace rastdat;

const command commands[] = {
    {"show", "The 42 records as a table, with every figure of each", setup_show},
    {"export", "The data file as JSON (all of it) or CSV (names and figures)", setup_export},
    {"import", "Apply a JSON or CSV export to the data file", setup_import},
    {"diff", "What differs between two data files; 0 same, 1 different, 2 trouble", setup_diff},
    {"check", "What loading does to the data file; 0 saves back unchanged, 1 would not, 2 trouble", setup_check},
    {"set", "Change figures or the name of one record", setup_set},
    {"apply", "Apply patches (diff --patch) to the data file; 1 on conflicts, 2 trouble", setup_apply},
    {"merge", "Three-way merge BASE OURS THEIRS into OURS, as a git merge driver; 1 on conflicts", setup_merge},
};

const command* find_command(std::string_view name)
{
    for (const auto& c : commands)
        if (name == c.name)
            return &c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);  // a write over the file-size limit fails with EFBIG, reported like any other
    // A save cut short by a signal that ends the program leaves no
    // temporary file behind.
    safeio::remove_temp_files_on(base::stop_signals());
    std::string names;
    for (const auto& c : commands)
        names += std::string(names.empty() ? "" : ", ") + c.name;
    CLI::App app("RAST.DAT on the command line: " + names + ".", "rastdat");
    app.set_version_flag("--version", "rastdat " RASTDAT_VERSION);
    app.require_subcommand(1);
    // A first argument that names a command is that command, so only its
    // options are built: building every command's is most of what a command
    // costs to start. Anything else (--help, --version, a mistake) gets the
    // whole table, which its help and messages list.
    const command* named = argc > 1 ? find_command(argv[1]) : nullptr;
    std::vector<std::pair<CLI::App*, std::function<int()>>> runs;
    for (const auto& c : commands) {
        if (named && named != &c)
            continue;
        CLI::App* sub = app.add_subcommand(c.name, c.help);
        command_options options(*sub);
        runs.emplace_back(sub, c.setup(options));
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // A first argument that names no command: say so, not what CLI11 makes of it.
        if (argc > 1 && argv[1][0] != '-' && !find_command(argv[1])) {
            std::cerr << "rastdat: \"" << safe(argv[1]) << "\": no such command (see rastdat --help)\n";
            return status_trouble;
        }
        std::cerr << "rastdat: " << e.what() << " (see rastdat --help)\n";
        return status_trouble;
    }

    int status = status_trouble;
    try {
        for (const auto& [sub, run] : runs)
            if (*sub)
                status = run();
    } catch (const std::bad_alloc&) {
        // Unwound: a save under way has removed its temporary file and left
        // the data file as it was.
        std::cerr << "rastdat: out of memory\n";
        return status_trouble;
    }
    // Output that did not reach its file (a full disk, a closed pipe) is trouble.
    if (!std::cout.flush() && status != status_trouble) {
        std::cerr << "rastdat: standard output: cannot write\n";
        return status_trouble;
    }
    return status;
}
