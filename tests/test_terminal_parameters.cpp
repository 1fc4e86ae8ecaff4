// SPDX-License-Identifier: MIT
// Capability strings with their parameters filled in: the same bytes as the
// terminfo library's tiparm and tputs, for every description installed.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "terminal/parameters.h"
// After the console headers: curses defines getch as a macro.
#include <curses.h>
#include <term.h>

namespace {

using con::as_sent;
using con::as_sent_with;
using con::format_parameters;

std::string library(const char* cap, int a, int b)
{
    return as_sent(tiparm(cap, long{a}, long{b}, 0L, 0L, 0L, 0L, 0L, 0L, 0L));
}

std::string visible(const std::string& s)
{
    std::string out;
    for (const unsigned char c : s)
        out += c == 0x1b ? std::string("\\E") : c < 0x20 || c >= 0x7f ? "\\" + std::to_string(c) : std::string(1, char(c));
    return out;
}

// The description of terminal type `type`, current while it lives.
class Description {
public:
    explicit Description(const char* type) : fd_(::open("/dev/null", O_WRONLY))
    {
        int err = 0;
        ok_ = setupterm(type, fd_, &err) == OK;
    }
    ~Description()
    {
        if (ok_)
            del_curterm(cur_term);
        ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// The strings the update writer formats, and the parameters it gives them.
struct Use {
    const char* name;
    std::vector<int> a, b;
};
const std::vector<Use>& uses()
{
    static const std::vector<Use> table = [] {
        const std::vector<int> places{0, 1, 2, 9, 10, 23, 24, 79, 99, 100, 199, 254, 255, 999};
        std::vector<int> colours;
        for (int c = 0; c < 256; ++c)
            colours.push_back(c);
        for (const int c : {256, 1000, 65535, 0xFFFFFF})
            colours.push_back(c);
        const std::vector<int> glyphs{' ', '0', '5', '9', 'A', '~', 0x7f};
        const std::vector<int> counts{2, 3, 9, 10, 80, 200};
        return std::vector<Use>{
            {"cup", places, places},     {"hpa", places, {0}},   {"vpa", places, {0}},  {"cuf", places, {0}},
            {"cub", places, {0}},        {"setaf", colours, {0}}, {"setab", colours, {0}}, {"setf", colours, {0}},
            {"setb", colours, {0}},      {"rep", glyphs, counts},
        };
    }();
    return table;
}

std::vector<std::string> installed_types()
{
    std::set<std::string> names;
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                names.insert(it->path().filename().string());
    }
    return {names.begin(), names.end()};
}

TEST(CapabilityParameters, EveryInstalledDescriptionGetsTheLibrarysBytes)
{
    const std::vector<std::string> types = installed_types();
    ASSERT_FALSE(types.empty()) << "no terminfo descriptions installed";
    // Many descriptions share their strings: each distinct one is checked
    // once, while a description that has it is current (tputs's padding
    // looks at the description).
    std::set<std::string> seen;
    int formatted = 0;
    for (const std::string& type : types) {
        const Description d(type.c_str());
        if (!d.ok())
            continue;
        for (const Use& use : uses()) {
            char* cap = tigetstr(use.name);
            if (cap == nullptr || cap == reinterpret_cast<char*>(-1) || !seen.insert(cap).second)
                continue;
            formatted += format_parameters(cap, 0, 0).has_value();
            for (const int a : use.a)
                for (const int b : use.b) {
                    const std::string want = library(cap, a, b), got = as_sent_with(cap, a, b);
                    if (got != want)
                        ADD_FAILURE() << type << " " << use.name << " " << visible(cap) << " with " << a << ", "
                                      << b << ": " << visible(got) << " where the library gives " << visible(want);
                }
        }
    }
    // Most strings are formatted here, not left to the library.
    EXPECT_GT(formatted, static_cast<int>(seen.size()) * 3 / 4) << formatted << " of " << seen.size();
}

TEST(CapabilityParameters, TheCommonTerminalsNeedNotTheLibrary)
{
    for (const char* type : {"xterm-256color", "xterm-16color", "xterm", "linux", "screen-256color", "tmux-256color",
                             "rxvt-unicode-256color", "xterm-direct", "vt100", "ansi"}) {
        SCOPED_TRACE(type);
        const Description d(type);
        if (!d.ok())
            continue;  // not installed here
        for (const Use& use : uses()) {
            char* cap = tigetstr(use.name);
            if (cap == nullptr || cap == reinterpret_cast<char*>(-1))
                continue;
            SCOPED_TRACE(use.name);
            EXPECT_TRUE(format_parameters(cap, use.a.back(), use.b.back()).has_value()) << visible(cap);
        }
    }
}

// Each operator of the parameter language, against the library.
TEST(CapabilityParameters, EachOperatorAsTheLibraryDoesIt)
{
    const struct {
        const char* cap;
        int a, b;
    } rows[] = {
        {"%p1%d;%p2%d", 7, -12},
        {"%i%p1%d;%p2%d", 0, 0},
        {"%i%i%p1%d", 3, 0},
        {"%p1%c", 'x', 0},
        {"%p1%c|", 0, 0},  // NUL
        {"%p1%03d %p1%2d %p1%x %p1%X %p1%o %p1%.3d", 42, 0},
        {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", 17, 5},
        {"%p1%p2%/%d %p1%p2%m%d", 17, 0},
        {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", 12, 10},
        {"%p1%p2%=%d %p1%p2%<%d %p1%p2%>%d %p1%p2%A%d %p1%p2%O%d", 3, 0},
        {"%p1%!%d %p1%~%d", 5, 0},
        {"%{100}%p1%+%d %'A'%p1%+%c", 2, 0},
        {"%d%d", 1, 2},   // pops an empty stack: no %p, left to the library
        {"%p1%d%%", 50, 0},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 5, 0},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 12, 0},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 200, 0},
        {"a%?%p1%t%?%p2%tB%eC%;%eD%;e", 1, 0},
        {"a%?%p1%t%?%p2%tB%eC%;%eD%;e", 0, 1},
        {"a%?%p1%t%?%p2%tB%eC%;%eD%;e", 1, 1},
        {"\x1b[%p1%dX$<5>", 3, 0},
        {"\x1b[%p1%dX$<5/>", 3, 0},
        {"%p1%Pa%ga%d", 9, 0},
        {"%ga%d%p1%Pb", 5, 0},  // a variable not set in this string
        {"%p1%PA%gA%d", 9, 0},  // static variables: left to the library
        {"%p1%c%p2%c", 256, 'x'},
        {"%p1%:-3d|", 4, 0},    // a printf flag: the same
    };
    const Description d("xterm-256color");
    ASSERT_TRUE(d.ok());
    for (const auto& r : rows) {
        SCOPED_TRACE(visible(r.cap));
        EXPECT_EQ(visible(as_sent_with(r.cap, r.a, r.b)), visible(library(r.cap, r.a, r.b)));
    }
    // What the library is left: string parameters, static variables, flags, a
    // string without %p, an operator it does not know.
    for (const char* cap : {"%d%d", "%p1%PA%gA%d", "%p1%:-3d", "%p1%s", "%p1%l%d", "%p1%z", "%p1%"})
        EXPECT_FALSE(format_parameters(cap, 1, 2).has_value()) << visible(cap);
}

}  // namespace
