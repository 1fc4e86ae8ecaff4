// SPDX-License-Identifier: MIT
// Checks the layers of the tree: every #include of a project header in the
// folders that tools/layers names must come from a folder that the folder
// may include from. Prints one line per wrong include and exits 1 when there
// is any; 2 when the rules cannot be read.
//
//     checklayers RULES ROOT
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct rule {
    bool any = false;
    std::set<std::string> may;
};

// "folder: other other" lines; '*' allows every folder; '#' starts a comment.
bool read_rules(const std::string& path, std::map<std::string, rule>& rules)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                return false;
            continue;
        }
        std::istringstream head(line.substr(0, colon));
        std::string folder;
        if (!(head >> folder))
            return false;
        rule& r = rules[folder];
        std::istringstream rest(line.substr(colon + 1));
        for (std::string word; rest >> word;) {
            if (word == "*")
                r.any = true;
            else
                r.may.insert(word);
        }
    }
    return !rules.empty();
}

bool is_source(const fs::path& p)
{
    static const std::set<std::string> endings = {".h", ".hpp", ".c", ".cc", ".cpp", ".cxx"};
    return endings.count(p.extension().string()) != 0;
}

// The project folder an include names, or "" for a header outside the
// project (a system or library header).
std::string folder_of(const std::string& name, bool quoted, const fs::path& dir_in_tree,
                      const std::map<std::string, rule>& rules, const std::string& own)
{
    fs::path p = fs::path(name);
    if (name.rfind("..", 0) == 0 || name.rfind("./", 0) == 0)
        p = (dir_in_tree / p).lexically_normal();
    const std::string first = p.begin() == p.end() ? std::string() : p.begin()->string();
    if (rules.count(first) != 0 && std::distance(p.begin(), p.end()) > 1)
        return first;
    // A quoted name without a project folder is found next to the file.
    return quoted ? own : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: checklayers RULES ROOT\n";
        return 2;
    }
    std::map<std::string, rule> rules;
    if (!read_rules(argv[1], rules)) {
        std::cerr << "checklayers: cannot read the rules in " << argv[1] << "\n";
        return 2;
    }
    const fs::path root = argv[2];
    const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    int wrong = 0, files = 0;
    for (const auto& [folder, r] : rules) {
        std::error_code ec;
        if (!fs::is_directory(root / folder, ec))
            continue;
        std::vector<fs::path> sources;
        for (const auto& e : fs::recursive_directory_iterator(root / folder))
            if (e.is_regular_file() && is_source(e.path()))
                sources.push_back(e.path());
        std::sort(sources.begin(), sources.end());
        for (const fs::path& file : sources) {
            ++files;
            const fs::path in_tree = file.lexically_relative(root);
            std::ifstream in(file);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include_line))
                    continue;
                const std::string to =
                    folder_of(m[2].str(), m[1].str() == "\"", in_tree.parent_path(), rules, folder);
                if (to.empty() || to == folder || r.any || r.may.count(to) != 0)
                    continue;
                ++wrong;
                std::cout << in_tree.string() << ":" << number << ": includes " << m[2].str() << ", but "
                          << folder << "/ may include only";
                for (const auto& f : r.may)
                    std::cout << " " << f << "/";
                if (r.may.empty())
                    std::cout << " its own headers";
                std::cout << "\n";
            }
        }
    }
    if (wrong != 0) {
        std::cout << wrong << " wrong include" << (wrong == 1 ? "" : "s") << " in " << files << " files\n";
        return 1;
    }
    return 0;
}
