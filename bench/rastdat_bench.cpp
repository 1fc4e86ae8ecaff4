// SPDX-License-Identifier: MIT
// rastdat's commands against a C++ program that only reads the file, linked
// the same way: wall-clock time from fork to the end of the process, medians
// of runs that take turns, on the generated data file. Prints a markdown
// table.
//   bench_rastdat [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    if (argc == 3 && std::string(argv[1]) == "--runs")
        runs = std::max(1, std::atoi(argv[2]));
    char tmpl[] = "/tmp/rastdatbench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl, file = dir + "/RAST.DAT";
    const auto bytes = bench::fixture_file();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const std::string rastdat = RASTDAT_EXE;
    struct Command {
        const char* name;
        std::vector<std::string> argv;
    };
    const std::vector<Command> commands = {
        {"show", {rastdat, "show", file}},
        {"export (JSON)", {rastdat, "export", file}},
        {"export --format csv", {rastdat, "export", "--format", "csv", file}},
        {"check", {rastdat, "check", file}},
        {"diff (the file with itself)", {rastdat, "diff", file, file}},
    };
    const std::vector<std::string> reader = {READ_FILE_EXE, file};
    std::vector<std::vector<double>> times(commands.size());
    std::vector<double> base;
    for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches
        const double b = run_ms(reader);
        std::vector<double> t;
        for (const Command& c : commands)
            t.push_back(run_ms(c.argv));
        if (i == 0)
            continue;
        base.push_back(b);
        for (std::size_t k = 0; k < commands.size(); ++k)
            times[k].push_back(t[k]);
    }
    std::printf("### rastdat\n\n");
    std::printf("Medians of %d runs taking turns, from the start of the process to its end, output to "
                "/dev/null. The yardstick only reads the data file (bench/read_file.cpp), linked as rastdat "
                "is: %.2f ms.\n\n",
                runs, median(base));
    std::printf("| command | ms | / reading the file | goal |\n|---|---:|---:|---:|\n");
    for (std::size_t k = 0; k < commands.size(); ++k)
        std::printf("| %s | %.2f | %.2f | 1.25 |\n", commands[k].name, median(times[k]), median(times[k]) / median(base));
    std::printf("\n");
    unlink(file.c_str());
    rmdir(dir.c_str());
    return 0;
}
