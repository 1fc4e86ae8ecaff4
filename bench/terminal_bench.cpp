// SPDX-License-Identifier: MIT
// The editor on a real terminal: it runs on a pty with TERM=xterm-256color,
// and everything it writes is counted. Prints, as markdown tables:
//   - terminal bytes per key over a scripted session, against the least
//     bytes that show the cells that changed and against a full repaint,
//     with TERM=xterm-256color (256-colour entries) and xterm-16color (the
//     terminal's own 16 colours);
//   - time to the first full frame and from END to exit (the save
//     included), against a minimal ncursesw program in the same run and
//     against the limit, a C program that writes the same frame with raw
//     escape sequences (--limit);
//   - peak resident memory after the first frame, against the same program.
// Start-up and memory are measured for the editor as built (the C++ runtime
// linked in) and for the same editor on the shared runtime (--shared-editor);
// exit once more with the save's fsyncs emptied (--nosync, a preloaded library)
// and once with RAST.DAT in a directory on tmpfs (/dev/shm), where nothing
// waits for a disk.
//   - bytes after a burst of keys in one write (a held key, a paste), against
//     the lower bound of the one frame it changes, and the CPU the burst
//     costs, against the limit program answering it with one poll, read and
//     write of the editor's own bytes.
//   bench_terminal [--runs N] [--dir DIR] [--editor PATH] [--shared-editor PATH]
//                  [--baseline PATH] [--limit PATH] [--nosync PATH] [--bursts-only]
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

using namespace std::chrono_literals;

namespace {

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
std::string made_dir, made_mem_dir;

void remove_dir(std::string& dir)
{
    if (dir.empty())
        return;
    // A save that changed the file keeps the old one as RAST.DAT.bak.
    for (const char* name : {"/RAST.DAT", "/RAST.DAT.bak"})
        ::unlink((dir + name).c_str());
    ::rmdir(dir.c_str());
    dir.clear();
}

void remove_made_dir()
{
    remove_dir(made_dir);
    remove_dir(made_mem_dir);
}

// A new directory on tmpfs, or "" where /dev/shm is none.
std::string make_mem_dir()
{
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
        return {};
    char tmpl[] = "/dev/shm/rastbench.XXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "bench_terminal: %s\n", why.c_str());
    remove_made_dir();
    std::exit(1);
}

void write_fixture(const std::string& dir, const std::vector<uint8_t>& file)
{
    std::ofstream out(dir + "/RAST.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out)
        fail("cannot write " + dir + "/RAST.DAT");
}

void write_fixture(const Options& o, const std::vector<uint8_t>& file) { write_fixture(o.dir, file); }

double ms(testsupport::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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
    testsupport::PtyProgram s({o.editor}, o.dir, term_cols, term_rows, {.term = term});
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
        const auto frames = bench::frames_after(file, all);
        const std::size_t p = b.prelude.size(), n = b.keys.size();
        if (frames.size() != p + n + 1)
            fail("the burst \"" + b.name + "\" does not leave the editor waiting for a key");
        const con::Placement at = con::place(term_cols, term_rows, deepest_row);
        // The session runs with TERM=xterm-256color: colours as 256-colour entries.
        bench::Emitter e(at.left, at.top, term_cols, bench::ColourForm::palette256);
        bench::lower_bound(nullptr, frames[0], e);
        for (std::size_t i = 1; i <= p; ++i)
            bench::lower_bound(&frames[i - 1], frames[i], e);
        const std::size_t least = bench::lower_bound(&frames[p], frames[p + n], e);

        std::string burst;
        for (const bench::Key& k : b.keys)
            burst += k.bytes;
        // The editor's CPU for the burst, and the limit's for one poll, read
        // and write of as many bytes, each the median of several sessions.
        std::size_t real = 0;
        std::vector<double> editor_us, limit_us;
        for (int round = 0; round < std::max(3, o.runs / 3); ++round) {
            write_fixture(o, file);
            testsupport::PtyProgram s({o.editor}, o.dir, term_cols, term_rows);
            if (!s.wait_idle_after(title, frame_limit))
                fail("the editor showed no first frame");
            for (const bench::Key& k : b.prelude) {
                s.send(k.bytes);
                if (!s.wait_idle(frame_limit))
                    fail("no frame after a prelude key of \"" + b.name + "\"");
            }
            const std::size_t mark = s.output().size();
            const long long cpu = s.cpu_ns();
            s.send(burst);
            if (!s.wait_idle(frame_limit))
                fail("no frame after the burst \"" + b.name + "\"");
            editor_us.push_back(double(s.cpu_ns() - cpu) / 1000.0);
            real = s.output().size() - mark;

            testsupport::PtyProgram l({o.limit, "--reply", std::to_string(real)}, o.dir, term_cols, term_rows);
            if (!l.wait_idle_after(title, frame_limit))
                fail("the limit program showed no frame");
            const long long lcpu = l.cpu_ns();
            l.send(burst);
            if (!l.wait_idle(frame_limit))
                fail("the limit program did not answer the burst");
            limit_us.push_back(double(l.cpu_ns() - lcpu) / 1000.0);
        }
        std::printf("| %s | %zu | %zu | %zu | %.2f | 1.5 | %.3f s | %.3f s |\n", b.name.c_str(), n, real, least,
                    double(real) / double(least), double(real) / 960.0, double(least) / 960.0);
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %zu | %.1f | %.1f | %.2f | 2.5 |", b.name.c_str(), n,
                      median(editor_us), median(limit_us), median(editor_us) / median(limit_us));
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

// --- start-up, exit and memory ----------------------------------------------

struct Run {
    double first_frame_ms, exit_ms;
    long rss_kib;
};

// The editor ends by END (`save`, status 0) or by Ctrl-C before any edit,
// which writes nothing (status 130).
Run run_once(const std::string& exe, const Options& o, bool editor, const std::vector<uint8_t>& file,
             const std::vector<std::string>& env = {}, const std::string& dir = {}, bool save = true)
{
    const std::string& in = dir.empty() ? o.dir : dir;
    if (editor)
        write_fixture(in, file);
    testsupport::PtyProgram s({exe}, in, term_cols, term_rows, {.env = env});
    if (!s.wait_idle_after(title, frame_limit))
        fail(exe + " showed no first frame");
    Run r{ms(s.idle_at() - s.started()), 0, s.peak_rss_kib()};
    if (editor && save) {
        // Focus to END, then Enter leaves and saves.
        s.send(bench::terminal_bytes(con::key_shift_tab));
        if (!s.wait_idle(frame_limit))
            fail("no frame after Shift-Tab");
    }
    const auto sent = testsupport::Clock::now();
    s.send(!editor ? "x" : save ? "\r" : "\x03");
    const int status = editor && !save ? 130 : 0;
    if (s.wait_exit(exit_limit) != status)
        fail(exe + " did not end with status " + std::to_string(status));
    r.exit_ms = ms(s.exited_at() - sent);
    return r;
}

struct Series {
    std::vector<double> first, exit, total, rss;
    void add(const Run& r)
    {
        first.push_back(r.first_frame_ms);
        exit.push_back(r.exit_ms);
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
    const bool mem = !made_mem_dir.empty();
    Series base, limit, shared, ed, unsaved, nosync, in_memory;
    // A first round warms the caches for all of them.
    run_once(o.baseline, o, false, file);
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
        unsaved.add(run_once(o.editor, o, true, file, {}, {}, false));
        nosync.add(run_once(o.editor, o, true, file, nosync_env));
        if (mem)
            in_memory.add(run_once(o.editor, o, true, file, {}, made_mem_dir));
    }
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
    auto row = [](const char* name, const std::vector<double>& b, const std::vector<double>& s,
                  const std::vector<double>& e, const std::vector<double>& l, const char* unit, const char* goal,
                  const char* limit_goal) {
        const double mb = median(b), me = median(e), ml = median(l);
        std::printf("| %s | %.2f %s |", name, mb, unit);
        if (s.empty())
            std::printf(" (not run) | |");
        else
            std::printf(" %.2f %s | %.2f |", median(s), unit, median(s) / mb);
        std::printf(" %.2f %s | %.2f | %s | %.2f %s | %.2f | %s |\n", me, unit, me / mb, goal, ml, unit, me / ml,
                    limit_goal);
    };
    row("start to first full frame (load included)", base.first, shared.first, ed.first, limit.first, "ms", "1.0",
        "1.7");
    row("last key to exit (save included)", base.exit, shared.exit, ed.exit, limit.exit, "ms", "", "");
    row("start to exit (load + save)", base.total, shared.total, ed.total, limit.total, "ms", "", "");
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
    auto sync_row = [&](const char* name, const std::vector<double>& b, const std::vector<double>& e,
                        const std::vector<double>& q, const std::vector<double>& m) {
        const double mb = median(b), me = median(e), mq = median(q);
        std::printf("| %s | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f |", name, mb, me, me / mb, mq, mq / mb);
        if (m.empty())
            std::printf(" (no tmpfs) | |\n");
        else
            std::printf(" %.2f ms | %.2f |\n", median(m), median(m) / mb);
    };
    sync_row("last key to exit (save included)", base.exit, ed.exit, nosync.exit, in_memory.exit);
    sync_row("start to exit (load + save)", base.total, ed.total, nosync.total, in_memory.total);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--bursts-only") {
            o.bursts_only = true;
            --i;
            continue;
        }
        if (i + 1 == argc)
            fail("option " + a + " needs a value");
        if (a == "--runs")
            o.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--dir")
            o.dir = argv[i + 1];
        else if (a == "--editor")
            o.editor = argv[i + 1];
        else if (a == "--shared-editor")
            o.shared_editor = argv[i + 1];
        else if (a == "--baseline")
            o.baseline = argv[i + 1];
        else if (a == "--limit")
            o.limit = argv[i + 1];
        else if (a == "--nosync")
            o.nosync = argv[i + 1];
        else
            fail("unknown option " + a);
    }
    if (o.dir.empty()) {
        char tmpl[] = "/tmp/rastbench.XXXXXX";
        if (!mkdtemp(tmpl))
            fail("cannot make a temporary directory");
        o.dir = made_dir = tmpl;
    }
    if (!o.bursts_only) {
        report_bytes(o, "xterm-256color", bench::ColourForm::palette256);
        report_bytes(o, "xterm-16color", bench::ColourForm::ansi16);
        report_startup(o);
    }
    report_bursts(o);
    remove_made_dir();
    return 0;
}
