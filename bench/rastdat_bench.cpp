// SPDX-License-Identifier: MIT
// rastdat's commands against a C++ program that only reads the file, linked
// the same way: wall-clock time from fork to the end of the process, medians
// of runs that take turns, on the generated data file. Prints a markdown
// table. With --before, another build of rastdat (an older one, say) takes
// the same turns and has columns of its own, so that before and after come
// from one run. Every program runs from a copy made in the bench's own
// directory, so that all are laid out alike in the page cache: a program as
// the linker wrote it takes more page faults to start than the same bytes
// copied (here about 0.08 ms more a start), which would otherwise depend on
// which program was built last.
//   bench_rastdat [--runs N] [--before RASTDAT]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/session.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from the start of `argv` to its end, its output to /dev/null.
double run_ms(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "bench_rastdat: cannot run %s\n", args[0]);
        std::exit(1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&fa);
    if (!WIFEXITED(st) || WEXITSTATUS(st) > 1) {
        std::fprintf(stderr, "bench_rastdat: %s failed\n", argv[1].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 31;
    std::string before;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--before" && i + 1 < argc)
            before = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_rastdat [--runs N] [--before RASTDAT]\n");
            return 2;
        }
    }
    char tmpl[] = "/tmp/rastdatbench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl, file = dir + "/RAST.DAT";
    const auto bytes = bench::fixture_file();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const auto copy = [&dir](const std::string& from, const char* name) {
        const std::string to = dir + "/" + name;
        std::filesystem::copy_file(from, to);
        return to;
    };
    const std::string rastdat = copy(RASTDAT_EXE, "rastdat");
    const std::string before_copy = before.empty() ? "" : copy(before, "rastdat-before");
    struct Command {
        const char* name;
        std::vector<std::string> argv;
    };
    const std::vector<Command> commands = {
        {"--version (the start alone)", {rastdat, "--version"}},
        {"show", {rastdat, "show", file}},
        {"export (JSON)", {rastdat, "export", file}},
        {"export --format csv", {rastdat, "export", "--format", "csv", file}},
        {"check", {rastdat, "check", file}},
        {"diff (the file with itself)", {rastdat, "diff", file, file}},
    };
    const std::vector<std::string> reader = {copy(READ_FILE_EXE, "read_file"), file};
    std::vector<std::vector<double>> times(commands.size()), before_times(commands.size());
    std::vector<double> base;
    for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches
        const double b = run_ms(reader);
        std::vector<double> t, tb;
        for (const Command& c : commands) {
            if (before.empty()) {
                t.push_back(run_ms(c.argv));
                continue;
            }
            std::vector<std::string> argv = c.argv;
            argv[0] = before_copy;
            // Which of the two goes first changes every round.
            if (i % 2) {
                t.push_back(run_ms(c.argv));
                tb.push_back(run_ms(argv));
            } else {
                tb.push_back(run_ms(argv));
                t.push_back(run_ms(c.argv));
            }
        }
        if (i == 0)
            continue;
        base.push_back(b);
        for (std::size_t k = 0; k < commands.size(); ++k) {
            times[k].push_back(t[k]);
            if (!before.empty())
                before_times[k].push_back(tb[k]);
        }
    }
    std::printf("### rastdat\n\n");
    std::printf("Medians of %d runs taking turns, from the start of the process to its end, output to "
                "/dev/null. The yardstick only reads the data file (bench/read_file.cpp), linked as rastdat "
                "is: %.2f ms.\n\n",
                runs, median(base));
    if (before.empty()) {
        std::printf("| command | ms | / reading the file | goal |\n|---|---:|---:|---:|\n");
        for (std::size_t k = 0; k < commands.size(); ++k)
            std::printf("| %s | %.2f | %.2f | %s |\n", commands[k].name, median(times[k]),
                        median(times[k]) / median(base), k == 0 ? "" : "1.25");
    } else {
        std::printf("\"Before\" is %s, in the same turns.\n\n", before.c_str());
        std::printf("| command | before, ms | / reading the file | ms | / reading the file | goal |\n"
                    "|---|---:|---:|---:|---:|---:|\n");
        for (std::size_t k = 0; k < commands.size(); ++k)
            std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %s |\n", commands[k].name, median(before_times[k]),
                        median(before_times[k]) / median(base), median(times[k]), median(times[k]) / median(base),
                        k == 0 ? "" : "1.25");
    }
    std::printf("\n");
    std::filesystem::remove_all(dir);
    return 0;
}
