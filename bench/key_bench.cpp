// SPDX-License-Identifier: MIT
// CPU cost of one key on each screen, in process: displ() runs against the
// console model with a backend that feeds keys from a cycle, and every key
// read is one benchmark iteration. The same source linked with the console
// calls emptied (null_console.cpp) gives the screens' own share.
// With BENCH_FIXED_KEYS=N every benchmark runs exactly N iterations, so that
// an instruction count (callgrind) of two runs gives the count per key.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/state.h"
#include "datafile/rastfile.h"
#include "rastedit/driver.h"
#include "screens/keys.h"
#include "screens/screens.h"
#include "bench/session.h"

namespace {

// Leaves displ() once the benchmark has run enough keys.
struct Enough {};

class CycleBackend final : public con::Backend {
public:
    CycleBackend(benchmark::State& state, std::vector<int16_t> prelude, std::vector<int16_t> cycle)
        : state_(state), prelude_(std::move(prelude)), cycle_(std::move(cycle))
    {
    }

    int16_t read_key(const con::ScreenModel&) override
    {
        // The keys that reach the screen under test are not timed.
        if (next_ < prelude_.size())
            return prelude_[next_++];
        if (!state_.KeepRunning())
            throw Enough{};
        return cycle_[turn_++ % cycle_.size()];
    }

private:
    benchmark::State& state_;
    std::vector<int16_t> prelude_, cycle_;
    std::size_t next_ = 0, turn_ = 0;
};

std::vector<int16_t> repeat(std::vector<int16_t> keys, int16_t key, int times)
{
    keys.insert(keys.end(), static_cast<std::size_t>(times), key);
    return keys;
}

void run_keys(benchmark::State& state, const std::vector<int16_t>& prelude, const std::vector<int16_t>& cycle)
{
    static const std::vector<uint8_t> file = bench::fixture_file();
    reset_state();
    decode(file);
    con::reset();
    CycleBackend backend(state, prelude, cycle);
    con::use_backend(&backend);
    try {
        displ();
        state.SkipWithError("the key cycle left the selection screen");
    } catch (const Enough&) {
    }
    con::use_backend(nullptr);
    state.SetItemsProcessed(state.iterations());
}

// One pass of the selection screen per key: both panes scrolled end to end,
// the focus moved between them, pages turned.
void BM_SelectionKey(benchmark::State& state)
{
    auto cycle = repeat({}, key_down, 24);
    cycle = repeat(cycle, key_up, 24);
    cycle = repeat(cycle, key_tab, 1);
    cycle = repeat(cycle, key_down, 24);
    cycle = repeat(cycle, key_up, 24);
    cycle = repeat(cycle, key_pgdn, 1);
    cycle = repeat(cycle, key_pgup, 1);
    cycle = repeat(cycle, key_shift_tab, 1);
    run_keys(state, {}, cycle);
}

// One layout pass of the edit screen per key: the field cursor moved round a
// record with seven figures.
void BM_EditKey(benchmark::State& state)
{
    auto cycle = repeat({}, key_down, 9);
    cycle = repeat(cycle, key_up, 9);
    cycle = repeat(cycle, key_tab, 3);
    cycle = repeat(cycle, key_shift_tab, 3);
    run_keys(state, {key_enter}, cycle);
}

// A key in number entry on PROGRAM COST: digits and Backspace.
void BM_NumberKey(benchmark::State& state)
{
    run_keys(state, {key_enter, key_down, '1'}, {'2', '3', '4', key_backspace, key_backspace, key_backspace});
}

// A key in name entry: letters and Backspace.
void BM_NameKey(benchmark::State& state)
{
    run_keys(state, {key_enter, 'A'}, {'B', 'c', key_backspace, key_backspace});
}

// The yardstick in the same run: clearing the whole 40x25 model once.
void BM_ModelClear(benchmark::State& state)
{
    con::reset();
    for (auto _ : state) {
        con::window(1, 1, 40, 25);
        con::clrscr();
        benchmark::DoNotOptimize(con::screen());
    }
}

// Load and save of RAST.DAT as the program does them, in a directory of its
// own, against writing the same bytes to a file plainly (no temporary file,
// no sync), wall-clock time.
class DataDir {
public:
    DataDir()
    {
        char tmpl[] = "/tmp/rastbench.XXXXXX";
        if (mkdtemp(tmpl) == nullptr || getcwd(back_, sizeof back_) == nullptr || chdir(tmpl) != 0)
            std::abort();
        dir_ = tmpl;
        const auto file = bench::fixture_file();
        write("RAST.DAT", file);
    }
    ~DataDir()
    {
        unlink("RAST.DAT");
        unlink("PLAIN.DAT");
        if (chdir(back_) == 0)
            rmdir(dir_.c_str());
    }
    static void write(const char* name, const std::vector<uint8_t>& bytes)
    {
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::close(fd);
    }

private:
    char back_[4096] = {};
    std::string dir_;
};

void BM_Rastin(benchmark::State& state)
{
    DataDir dir;
    for (auto _ : state)
        rastin();
}

void BM_Rastout(benchmark::State& state)
{
    DataDir dir;
    rastin();
    for (auto _ : state)
        rastout();
}

void BM_PlainWrite(benchmark::State& state)
{
    DataDir dir;
    const auto file = bench::fixture_file();
    for (auto _ : state)
        DataDir::write("PLAIN.DAT", file);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* fixed = std::getenv("BENCH_FIXED_KEYS");
    const auto keys = [fixed](benchmark::internal::Benchmark* b) {
        if (fixed != nullptr)
            b->Iterations(std::atoll(fixed));
    };
    keys(benchmark::RegisterBenchmark("BM_SelectionKey", BM_SelectionKey));
    keys(benchmark::RegisterBenchmark("BM_EditKey", BM_EditKey));
    keys(benchmark::RegisterBenchmark("BM_NumberKey", BM_NumberKey));
    keys(benchmark::RegisterBenchmark("BM_NameKey", BM_NameKey));
    keys(benchmark::RegisterBenchmark("BM_ModelClear", BM_ModelClear));
    benchmark::RegisterBenchmark("BM_Rastin", BM_Rastin)->UseRealTime();
    benchmark::RegisterBenchmark("BM_Rastout", BM_Rastout)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PlainWrite", BM_PlainWrite)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
