// rastdat: RAST.DAT on the command line (show, export, import, diff,
// check, set), over the editor's own data file code.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "rastdat/commands.h"
#include "rastdat/text.h"

namespace {

// The parse-error handler in main searches this list, so a subcommand added there must be added
// here too. Otherwise a bad option to it would be reported as an unknown command.
const std::vector<std::string> commands = {"show", "export", "import", "diff", "check", "set"};

// No value leaves the choice to the caller: import without --format passes nullopt on to
// cmd_import.
std::optional<rastdat::text_format> format_of(const std::string& name)
{
    if (name == "json")
        return rastdat::text_format::json;
    if (name == "csv")
        return rastdat::text_format::csv;
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace rastdat;
    std::signal(SIGXFSZ, SIG_IGN);  // a write over the file-size limit fails with EFBIG, reported like any other
    CLI::App app("RAST.DAT on the command line: show, export, import, diff, check, set.", "rastdat");
    app.set_version_flag("--version", "rastdat " RASTDAT_VERSION);
    // Exactly one subcommand must be given, which lets the dispatch below treat set as the
    // remaining case.
    app.require_subcommand(1);

    // Shared by show, export, import and check. Only one of them runs, and the default stands when
    // its FILE is left out.
    std::string file = "RAST.DAT";
    auto* show = app.add_subcommand("show", "The 42 records as a table, with every figure of each");
    show->add_option("FILE", file, "The data file (default RAST.DAT)");

    std::string format = "json";
    std::optional<std::string> out_path;
    auto* exp = app.add_subcommand("export", "The data file as JSON (all of it) or CSV (names and figures)");
    exp->add_option("FILE", file, "The data file (default RAST.DAT)");
    // IsMember turns away other names during parsing, so format_of has a value when the export
    // dispatch dereferences it.
    exp->add_option("--format", format, "json (default) or csv")->check(CLI::IsMember({"json", "csv"}));
    exp->add_option("-o,--output", out_path, "Write to this file instead of standard output");

    std::string input;
    std::string import_format;
    auto* imp = app.add_subcommand("import", "Apply a JSON or CSV export to the data file");
    // Positionals fill in the order they are added: a single argument is INPUT, and a second is
    // FILE.
    imp->add_option("INPUT", input, "The export to apply; - reads standard input")->required();
    imp->add_option("FILE", file, "The data file (default RAST.DAT)");
    imp->add_option("--format", import_format, "json or csv (default: JSON when the input starts with {)")
        ->check(CLI::IsMember({"json", "csv"}));

    std::string a, b;
    auto* diff = app.add_subcommand("diff", "What differs between two data files; 0 same, 1 different, 2 trouble");
    diff->add_option("A", a, "The first data file")->required();
    diff->add_option("B", b, "The second data file")->required();

    bool as_json = false;
    auto* check = app.add_subcommand(
        "check", "What loading does to the data file; 0 saves back unchanged, 1 would not, 2 trouble");
    check->add_option("FILE", file, "The data file (default RAST.DAT)");
    check->add_flag("--json", as_json, "Report as JSON");

    std::string set_file, record;
    std::vector<std::string> assignments;
    auto* set = app.add_subcommand("set", "Change figures or the name of one record");
    set->add_option("FILE", set_file, "The data file")->required();
    set->add_option("RECORD", record, "american:N, soviet:N, or a name only one record has")->required();
    // A vector option takes the remaining arguments, so one call can carry several changes.
    set->add_option("CHANGE", assignments, "\"FIGURE=VALUE\" (e.g. \"UNIT COST=15\") or name=NEW")->required();

    // The help and version exceptions derive from CLI::ParseError, so their handlers must stand
    // before the general one; app.exit prints the text and gives the status.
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
        if (argc > 1 && argv[1][0] != '-' &&
            std::find(commands.begin(), commands.end(), argv[1]) == commands.end()) {
            // "rastdat shwo" ends here, while "rastdat show --bad" goes on to the CLI11 message
            // below. safe keeps control bytes in the argument off the terminal.
            std::cerr << "rastdat: \"" << safe(argv[1]) << "\": no such command (see rastdat --help)\n";
            return status_trouble;
        }
        std::cerr << "rastdat: " << e.what() << " (see rastdat --help)\n";
        return status_trouble;
    }

    // The lambda lets each command return directly while its status still passes through the
    // output check below.
    const int status = [&] {
        if (*show)
            return cmd_show(file, std::cout, std::cerr);
        if (*exp)
            return cmd_export(file, *format_of(format), out_path, std::cout, std::cerr);
        if (*imp)
            return cmd_import(input, file, format_of(import_format), std::cerr);
        if (*diff)
            return cmd_diff(a, b, std::cout, std::cerr);
        if (*check)
            return cmd_check(file, as_json, std::cout, std::cerr);
        return cmd_set(set_file, record, assignments, std::cerr);
    }();
    // Output that did not reach its file (a full disk, a closed pipe) is trouble.
    if (!std::cout.flush() && status != status_trouble) {
        // A command that already ended in trouble keeps its status without this second message. A
        // diff result of 1 is replaced, since the differences may not have reached the reader.
        std::cerr << "rastdat: standard output: cannot write\n";
        return status_trouble;
    }
    return status;
}
