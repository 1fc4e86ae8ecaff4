// SPDX-License-Identifier: MIT
#pragma once
// What the three reports of bench_terminal (terminal_bench.cpp) share: the
// terminal they run on, the programs they measure, the run's directories
// and its one way to fail.
#include <chrono>
#include <string>
#include <vector>

#include "bench/frame_cost.h"
#include "tests/pty_driver.h"

namespace termbench {

using namespace std::chrono_literals;

// The terminal a user runs the editor in: wider than the 40 columns it uses.
constexpr int term_cols = 80, term_rows = 25;
constexpr auto frame_limit = 5s;   // for one frame to be written
constexpr auto exit_limit = 10s;   // for the program to save and end
constexpr const char* title = "TOLVERANDIX";

struct Options {
    int runs = 15;
    std::string dir;
    std::string editor = RASTEDIT_EXE;
    std::string shared_editor = RASTEDIT_SHARED_EXE;
    std::string baseline = BASELINE_EXE;
    std::string limit = LIMIT_EXE;
    std::string nosync = NOSYNC_LIB;
    bool bursts_only = false;
};

// The directories made for the runs, removed again however the program ends.
extern std::string made_dir, made_mem_dir;

// Removes a directory made for the runs and what a run left in it.
void remove_dir(std::string& dir);
// A new directory on tmpfs, or "" where /dev/shm is none.
std::string make_mem_dir();
// Says why on stderr, removes the directories made, and ends with status 1.
[[noreturn]] void fail(const std::string& why);
// RAST.DAT in `dir` (o.dir) holding `file`.
void write_fixture(const std::string& dir, const std::vector<uint8_t>& file);
void write_fixture(const Options& o, const std::vector<uint8_t>& file);
double ms(testsupport::Clock::duration d);
double median(std::vector<double> v);

// The reports, each a markdown section on stdout.
// Terminal bytes per key over a scripted session (terminal_bytes.cpp).
void report_bytes(const Options& o, const std::string& term, bench::ColourForm form);
// Bytes and CPU after a burst of keys in one write (terminal_bursts.cpp).
void report_bursts(const Options& o);
// Start to first frame, END to exit, peak memory (terminal_startup.cpp).
void report_startup(const Options& o);

}  // namespace termbench
