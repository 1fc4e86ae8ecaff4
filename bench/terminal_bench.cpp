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

namespace termbench {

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

}  // namespace termbench

using namespace termbench;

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
