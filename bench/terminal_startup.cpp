// SPDX-License-Identifier: MIT
// bench_terminal's start-up, exit and memory: against a minimal ncursesw
// program and the limit program, with and without the save's fsyncs.
#include "bench/terminal_bench.h"

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/frame_cost.h"
#include "bench/session.h"
#include "console/keycodes.h"
#include "screens/screens.h"
#include "terminal/backend.h"
#include "tests/pty_driver.h"

namespace termbench {

// --- start-up, exit and memory ----------------------------------------------

struct Run {
    // Two separate stretches: from the start of the process to its first frame, and from sending
    // the last key to the exit. Time spent between them is in neither.
    double first_frame_ms, exit_ms;
    // Read before any key is sent, so the memory a save needs is not in it.
    long rss_kib;
};

// The editor ends by END (`save`, status 0) or by Ctrl-C before any edit,
// which writes nothing (status 130).
Run run_once(const std::string& exe, const Options& o, bool editor, const std::vector<uint8_t>& file,
             const std::vector<std::string>& env = {}, const std::string& dir = {}, bool save = true)
{
    // Binds to one of two strings that both outlive the call; an empty `dir` stands for the run's
    // ordinary directory.
    const std::string& in = dir.empty() ? o.dir : dir;
    // Written afresh for every editor run, since an earlier run may have saved over it. The other
    // two programs are started without it.
    if (editor)
        write_fixture(in, file);
    testsupport::PtyProgram s({exe}, in, term_cols, term_rows, {.env = env});
    if (!s.wait_idle_after(title, frame_limit))
        fail(exe + " showed no first frame");
    // The exit time is a placeholder until the program has ended.
    Run r{ms(s.idle_at() - s.started()), 0, s.peak_rss_kib()};
    if (editor && save) {
        // Focus to END, then Enter leaves and saves.
        s.send(bench::terminal_bytes(con::key_shift_tab));
        if (!s.wait_idle(frame_limit))
            fail("no frame after Shift-Tab");
    }
    // The clock starts only now, after the Shift-Tab frame has been drawn, so moving the focus is
    // not charged to the exit. It is read before the send, so delivering the key counts.
    const auto sent = testsupport::Clock::now();
    // The programs other than the editor end on a plain key. For the editor, Enter works only
    // because the focus was moved to END above.
    s.send(!editor ? "x" : save ? "\r" : "\x03");
    // 130 is the shell's convention for an end by Ctrl-C, 128 plus SIGINT's number 2. Checking the
    // status keeps a crashed run out of the medians.
    const int status = editor && !save ? 130 : 0;
    if (s.wait_exit(exit_limit) != status)
        fail(exe + " did not end with status " + std::to_string(status));
    r.exit_ms = ms(s.exited_at() - sent);
    return r;
}

// One program's results, with entry i of each vector coming from the same run.
struct Series {
    std::vector<double> first, exit, total, rss;
    void add(const Run& r)
    {
        first.push_back(r.first_frame_ms);
        exit.push_back(r.exit_ms);
        // Summed per run, because a median of sums is not the sum of medians. Runs of 1+9, 2+2 and
        // 3+4 ms have medians 2 and 4, yet their totals 10, 4 and 7 have median 7.
        total.push_back(r.first_frame_ms + r.exit_ms);
        rss.push_back(double(r.rss_kib));
    }
};

void report_startup(const Options& o)
{
    const auto file = bench::fixture_file();
    // The editor as built once more, its fsync and fdatasync returning at
    // once: what its exit costs without the save waiting for the disk.
    const std::vector<std::string> nosync_env{"LD_PRELOAD=" + o.nosync};
    // And with RAST.DAT on tmpfs, where neither fsync nor rename waits for a disk.
    made_mem_dir = make_mem_dir();
    // Taken now because remove_dir empties the name later. The name itself is a global so that
    // fail() can remove the directory if a run goes wrong.
    const bool mem = !made_mem_dir.empty();
    Series base, limit, shared, ed, unsaved, nosync, in_memory;
    // A first round warms the caches for all of them.
    run_once(o.baseline, o, false, file);
    // The results of this round are thrown away; only the runs in the loop below enter a Series.
    run_once(o.limit, o, false, file);
    run_once(o.shared_editor, o, true, file);
    run_once(o.editor, o, true, file);
    run_once(o.editor, o, true, file, nosync_env);
    if (mem)
        run_once(o.editor, o, true, file, {}, made_mem_dir);
    for (int i = 0; i < o.runs; ++i) {
        // Taking turns, so that a slow moment of the machine hits them all.
        base.add(run_once(o.baseline, o, false, file));
        limit.add(run_once(o.limit, o, false, file));
        shared.add(run_once(o.shared_editor, o, true, file));
        ed.add(run_once(o.editor, o, true, file));
        // The same binary and directory as the run before, but ended by Ctrl-C, so the difference
        // between the two exits is mostly the save.
        unsaved.add(run_once(o.editor, o, true, file, {}, {}, false));
        nosync.add(run_once(o.editor, o, true, file, nosync_env));
        if (mem)
            in_memory.add(run_once(o.editor, o, true, file, {}, made_mem_dir));
    }
    // Also clears the name, so the clean-up at the end of main finds nothing left to do here. With
    // no tmpfs the name is already empty and this does nothing.
    remove_dir(made_mem_dir);
    std::printf("### Start-up, exit and memory\n\n");
    std::printf("Medians of %d runs taking turns on the same pty set-up. The floor is a C program that "
                "sets up ncursesw, paints one 40x25 coloured screen, waits for a key and ends. "
                "\"Shared runtime\" is the same editor linked without -static-libstdc++ -static-libgcc (before); "
                "\"as built\" links them (after).\n\n",
                o.runs);
    std::printf("The limit is a C program that sets the modes and writes the same frame with raw escape "
                "sequences (bench/limit_paint.c); the last two columns are the editor as built against it.\n\n");
    std::printf("| measure | minimal ncursesw program | editor, shared runtime | ratio | editor as built, runtime linked in | ratio | goal | limit | editor / limit | goal |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    // b, s, e and l are the ncursesw program, the shared-runtime editor, the editor as built and
    // the limit. Only s may be empty: median() indexes into its vector and needs at least one
    // value, which the others have because main keeps runs at 1 or more.
    auto row = [](const char* name, const std::vector<double>& b, const std::vector<double>& s,
                  const std::vector<double>& e, const std::vector<double>& l, const char* unit, const char* goal,
                  const char* limit_goal) {
        const double mb = median(b), me = median(e), ml = median(l);
        std::printf("| %s | %.2f %s |", name, mb, unit);
        if (s.empty())
            std::printf(" (not run) | |");
        else
            std::printf(" %.2f %s | %.2f |", median(s), unit, median(s) / mb);
        // An editor at 4.5 ms against 3.0 for the ncursesw program and 2.5 for the limit prints
        // ratios 1.50 and 1.80. The goals are text put beside them, and an empty one leaves its
        // cell blank.
        std::printf(" %.2f %s | %.2f | %s | %.2f %s | %.2f | %s |\n", me, unit, me / mb, goal, ml, unit, me / ml,
                    limit_goal);
    };
    row("start to first full frame (load included)", base.first, shared.first, ed.first, limit.first, "ms", "1.0",
        "1.7");
    row("last key to exit (save included)", base.exit, shared.exit, ed.exit, limit.exit, "ms", "", "");
    row("start to exit (load + save)", base.total, shared.total, ed.total, limit.total, "ms", "", "");
    // The shared-runtime editor is never run without a save, so its empty vector prints as not
    // run. The ncursesw and limit figures are the same totals as in the row above.
    row("start to exit without a save (Ctrl-C before any edit)", base.total, {}, unsaved.total,
        limit.total, "ms", "1.0", "1.7");
    row("peak RSS (VmHWM) after first frame", base.rss, shared.rss, ed.rss, limit.rss, "KiB", "1.5", "");
    std::printf("\n");

    std::printf("Where the save's time goes: the editor as built, in the same turns, as above; with fsync "
                "and fdatasync returning at once (a library preloaded with LD_PRELOAD: the save still "
                "writes, renames and opens the directory); and with RAST.DAT in a directory on tmpfs "
                "(/dev/shm), where nothing waits for a disk.\n\n");
    std::printf("| measure | minimal ncursesw program | editor as built | ratio | fsyncs emptied | ratio | "
                "on tmpfs | ratio |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    // Each ratio divides by the same ncursesw median, so the three editor columns can be compared
    // directly. Only m may be empty, when there was no tmpfs to run on.
    auto sync_row = [&](const char* name, const std::vector<double>& b, const std::vector<double>& e,
                        const std::vector<double>& q, const std::vector<double>& m) {
        const double mb = median(b), me = median(e), mq = median(q);
        std::printf("| %s | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f |", name, mb, me, me / mb, mq, mq / mb);
        if (m.empty())
            std::printf(" (no tmpfs) | |\n");
        else
            std::printf(" %.2f ms | %.2f |\n", median(m), median(m) / mb);
    };
    // Uses the base and ed series of the first table again, so those columns repeat its figures
    // and only the last two variants are new.
    sync_row("last key to exit (save included)", base.exit, ed.exit, nosync.exit, in_memory.exit);
    sync_row("start to exit (load + save)", base.total, ed.total, nosync.total, in_memory.total);
    std::printf("\n");
}

}  // namespace termbench
