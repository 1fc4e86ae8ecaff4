// SPDX-License-Identifier: MIT
// bench_terminal's terminal bytes per key: a scripted session against the
// least bytes that show the cells that changed and a full repaint.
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

// --- terminal bytes per key -------------------------------------------------

struct Tally {
    int keys = 0;
    std::size_t real = 0, least = 0, full = 0;
};

// Bytes the editor writes for the first frame and after each key; the last
// element is what it writes after END, as it gives the terminal back.
// `cpu_ns` gets the CPU time the editor spent on the keys before END.
std::vector<std::size_t> session_bytes(const Options& o, const std::string& term, const std::vector<uint8_t>& file,
                                       const std::vector<bench::Key>& keys, long long& cpu_ns)
{
    write_fixture(o, file);
    testsupport::PtyOptions on;
    on.term = term;
    testsupport::PtyProgram s({o.editor}, o.dir, term_cols, term_rows, on);
    if (!s.wait_idle_after(title, frame_limit))
        fail("the editor showed no first frame");
    std::vector<std::size_t> bytes{s.output().size()};
    std::size_t mark = s.output().size();
    const long long cpu_at_first_frame = s.cpu_ns();
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        s.send(keys[i].bytes);
        if (!s.wait_idle(frame_limit))
            fail("no frame after key " + std::to_string(i + 1));
        bytes.push_back(s.output().size() - mark);
        mark = s.output().size();
    }
    cpu_ns = s.cpu_ns() - cpu_at_first_frame;
    s.send(keys.back().bytes);
    if (s.wait_exit(exit_limit) != 0)
        fail("the editor did not end with status 0 after END");
    bytes.push_back(s.output().size() - mark);
    return bytes;
}

// One table for a terminal type whose colours the backend sets in `form`.
void report_bytes(const Options& o, const std::string& term, bench::ColourForm form)
{
    const auto file = bench::fixture_file();
    const auto keys = bench::editing_session();
    const auto frames = bench::session_frames(file, keys);
    if (frames.size() != keys.size())
        fail("the scripted session does not end on its last key");
    long long cpu_ns = 0, cpu_again = 0;
    const auto real = session_bytes(o, term, file, keys, cpu_ns);
    const auto again = session_bytes(o, term, file, keys, cpu_again);
    const bool repeatable = real == again;
    for (std::size_t i = 0; i < real.size() && i < again.size(); ++i)
        if (real[i] != again[i])
            std::fprintf(stderr, "bench_terminal: frame %zu: %zu bytes, then %zu\n", i, real[i], again[i]);

    // Both counts place the screen where the editor does.
    const con::Placement at = con::place(term_cols, term_rows, deepest_row);
    bench::Emitter least(at.left, at.top, term_cols, form), full(at.left, at.top, term_cols, form);
    Tally first, total;
    std::map<bench::Kind, Tally> by_kind;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Tally t;
        t.keys = i == 0 ? 0 : 1;
        t.real = real[i];
        t.least = bench::lower_bound(i == 0 ? nullptr : &frames[i - 1], frames[i], least);
        t.full = bench::full_repaint(frames[i], full);
        Tally& k = i == 0 ? first : by_kind[keys[i - 1].kind];
        for (Tally* a : {&k, &total}) {
            a->keys += t.keys;
            a->real += t.real;
            a->least += t.least;
            a->full += t.full;
        }
    }

    std::printf("### Terminal bytes per key, TERM=%s\n\n", term.c_str());
    std::printf("%zu keys on a %dx%d pty, TERM=%s (colours as %s); %s.\n\n", keys.size(), term_cols, term_rows,
                term.c_str(),
                form == bench::ColourForm::palette256 ? "256-colour entries, 38;5;N and 48;5;N"
                                                      : "the terminal's 16 colours, 30..37, 90..97 and 40..47",
                repeatable ? "two runs wrote the same bytes" : "two runs wrote DIFFERENT bytes");
    std::printf("| keys | n | editor bytes/key | lower bound bytes/key | full repaint bytes/key | editor / lower bound | editor / full repaint |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    // The first frame is one frame, not a key: its row shows its bytes.
    auto row = [](const char* name, const Tally& t) {
        const double n = t.keys ? t.keys : 1;
        std::printf("| %s | %d | %.1f | %.1f | %.1f | %.2f | %.3f |\n", name, t.keys, t.real / n, t.least / n,
                    t.full / n, double(t.real) / double(t.least), double(t.real) / double(t.full));
    };
    row("first frame (terminal set-up included)", first);
    for (const auto& [kind, t] : by_kind)
        row(std::string(bench::kind_name(kind)).c_str(), t);
    row("whole session, first frame included", total);
    Tally keys_only = total;
    keys_only.real -= first.real;
    keys_only.least -= first.least;
    keys_only.full -= first.full;
    row("whole session, keys only", keys_only);
    std::printf("\nAfter END the editor writes %zu bytes giving the terminal back (not counted above).\n",
                real.back());
    std::printf("The editor process used %.1f µs of CPU per key over the session (the lesser of the two runs: "
                "screens, model, backend and the system calls together).\n\n",
                double(std::min(cpu_ns, cpu_again)) / 1000.0 / double(keys.size() - 1));
}

}  // namespace termbench
