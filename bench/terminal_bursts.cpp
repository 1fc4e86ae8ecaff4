// SPDX-License-Identifier: MIT
// bench_terminal's bursts: many keys in one write, the bytes against the one
// frame they change and the CPU against the limit program.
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

// --- bursts: many keys in one write ---------------------------------------------

void report_bursts(const Options& o)
{
    const auto file = bench::fixture_file();
    std::printf("### Bursts: many keys in one write\n\n");
    std::printf("A held key or a paste: the keys of a burst reach the editor in one write, after a "
                "prelude of keys sent one at a time. The lower bound is that of the one frame from "
                "the screen before the burst to the screen after it (the pen as the prelude left it). "
                "At 9600 baud a byte takes 1/960 s: the lag is how long the terminal is still "
                "drawing after the burst has been read.\n\n");
    std::printf("| burst | keys | editor bytes | lower bound of one frame | editor / lower bound | goal | lag at 9600 baud | lower bound's lag |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    std::vector<std::string> cpu_rows;
    for (const bench::Burst& b : bench::bursts()) {
        std::vector<bench::Key> all = b.prelude;
        all.insert(all.end(), b.keys.begin(), b.keys.end());
        // One model per key read plus the screen after the last key. With a prelude of 2 and a
        // burst of 5 that is 8 frames: frames[2] is the screen the burst starts from and frames[7]
        // the one it leaves.
        const auto frames = bench::frames_after(file, all);
        const std::size_t p = b.prelude.size(), n = b.keys.size();
        // An early end gives an empty vector, so this check also keeps the indexes p and p + n
        // below in range.
        if (frames.size() != p + n + 1)
            fail("the burst \"" + b.name + "\" does not leave the editor waiting for a key");
        const con::Placement at = con::place(term_cols, term_rows, deepest_row);
        // The session runs with TERM=xterm-256color: colours as 256-colour entries.
        bench::Emitter e(at.left, at.top, term_cols, bench::ColourForm::palette256);
        // The replay of the prelude is only for the emitter's state, and the byte counts it
        // returns are dropped. Without it the burst's bound would start from a fresh pen instead
        // of the one the prelude left.
        bench::lower_bound(nullptr, frames[0], e);
        for (std::size_t i = 1; i <= p; ++i)
            bench::lower_bound(&frames[i - 1], frames[i], e);
        // Goes straight from frames[p] to frames[p + n]: the frames between are never charged,
        // since an editor that reads the whole burst before drawing need not show them.
        const std::size_t least = bench::lower_bound(&frames[p], frames[p + n], e);

        std::string burst;
        for (const bench::Key& k : b.keys)
            burst += k.bytes;
        // The editor's CPU for the burst, and the limit's for one poll, read
        // and write of as many bytes, each the median of several sessions.
        std::size_t real = 0;
        // One entry per round, in microseconds. The default of 15 runs gives 5 rounds, and fewer
        // than 9 runs still give 3, so the median never rests on a single session.
        std::vector<double> editor_us, limit_us;
        for (int round = 0; round < std::max(3, o.runs / 3); ++round) {
            write_fixture(o, file);
            // A new editor on a newly written file each round, so that every round starts from the
            // same screen and no CPU or output carries over from the last.
            testsupport::PtyProgram s({o.editor}, o.dir, term_cols, term_rows);
            if (!s.wait_idle_after(title, frame_limit))
                fail("the editor showed no first frame");
            for (const bench::Key& k : b.prelude) {
                s.send(k.bytes);
                if (!s.wait_idle(frame_limit))
                    fail("no frame after a prelude key of \"" + b.name + "\"");
            }
            // Both marks are taken once the editor is idle after the prelude, so the differences
            // below hold the burst alone, without start-up or prelude.
            const std::size_t mark = s.output().size();
            const long long cpu = s.cpu_ns();
            s.send(burst);
            if (!s.wait_idle(frame_limit))
                fail("no frame after the burst \"" + b.name + "\"");
            editor_us.push_back(double(s.cpu_ns() - cpu) / 1000.0);
            // Overwritten each round: the table shows the last round's count, while the CPU
            // figures are medians over all rounds.
            real = s.output().size() - mark;

            // Has to come after the editor's turn, because the size of the reply is the byte count
            // just measured in this same round.
            testsupport::PtyProgram l({o.limit, "--reply", std::to_string(real)}, o.dir, term_cols, term_rows);
            if (!l.wait_idle_after(title, frame_limit))
                fail("the limit program showed no frame");
            const long long lcpu = l.cpu_ns();
            l.send(burst);
            if (!l.wait_idle(frame_limit))
                fail("the limit program did not answer the burst");
            limit_us.push_back(double(l.cpu_ns() - lcpu) / 1000.0);
        }
        // The goal is printed for the reader to compare; nothing here tests it. The lag is bytes
        // over 960 per second, so 480 bytes show as 0.500 s.
        std::printf("| %s | %zu | %zu | %zu | %.2f | 1.5 | %.3f s | %.3f s |\n", b.name.c_str(), n, real, least,
                    double(real) / double(least), double(real) / 960.0, double(least) / 960.0);
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %zu | %.1f | %.1f | %.2f | 2.5 |", b.name.c_str(), n,
                      median(editor_us), median(limit_us), median(editor_us) / median(limit_us));
        // Kept until the loop is over, because the rows of the first table are being printed
        // meanwhile and a markdown table cannot be interleaved with another.
        cpu_rows.push_back(line);
    }
    std::printf("\n");
    std::printf("CPU per burst (the scheduler's count for the process, from the burst's write to the "
                "program waiting again; medians of %d sessions each): the editor, and the limit, a C "
                "program that answers the same burst with one poll, one read and one write of as many "
                "bytes as the editor wrote.\n\n",
                std::max(3, o.runs / 3));
    std::printf("| burst | keys | editor, µs | limit, µs | editor / limit | goal |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (const std::string& r : cpu_rows)
        std::printf("%s\n", r.c_str());
    std::printf("\n");
}

}  // namespace termbench
