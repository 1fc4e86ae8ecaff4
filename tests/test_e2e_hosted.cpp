// SPDX-License-Identifier: MIT
// The real rastedit binary inside GNU screen and inside mosh, both shown in
// the tmux pane the tests read: the first screen, a session and END, each
// screen read back and compared with the screens' model cell for cell, and
// the bytes saved.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console/keycodes.h"
#include "console/script_backend.h"
#include "core/state.h"
#include "datafile/format.h"
#include "screens/screens.h"
#include "looks/looks.h"
#include "terminal/terminfo.h"
#include "tests/e2e_support.h"
#include "tests/nested_terminal.h"

namespace {

using namespace e2e;

// A key as tmux sends it and as the screens read it.
struct Key {
    std::string name;  // a tmux key name, or text typed as it stands
    int16_t code;
    bool text = false;
};

void send(tmux::Session& s, const std::vector<Key>& keys)
{
    for (const Key& k : keys) {
        if (k.text)
            s.send_text(k.name);
        else
            s.send_keys({k.name});
    }
}

// The model after `keys`, run in process on the screens.
con::ScreenModel model_after(const Bytes& file, const std::vector<Key>& keys)
{
    reset_state();
    decode(file);
    con::reset();
    std::vector<int16_t> codes;
    for (const Key& k : keys)
        codes.push_back(k.code);
    con::ScriptBackend backend(codes);
    con::use_backend(&backend);
    try {
        displ();
    } catch (const con::ScriptExhausted&) {
    }
    con::use_backend(nullptr);
    return backend.snapshots.empty() ? con::ScreenModel{} : backend.snapshots.back();
}

con::TerminalLooks looks_of(const std::string& term)
{
    if (const std::string problem = con::load_terminfo(term.c_str()); !problem.empty()) {
        ADD_FAILURE() << term << ": " << problem;
        return {};
    }
    const con::Colours colours = con::colours_of_terminal();
    std::array<int, 16> number{};
    for (int c = 0; c < 16; ++c)
        number[static_cast<std::size_t>(c)] = con::colour_number(c, colours);
    return con::TerminalLooks(colours, number, true);
}

// How the pane differs from the model (empty: it shows it): each cell's
// character; each pen of the model shown one way, and pens of different
// backgrounds in different ones. At most a few differences are named.
std::string differences(const tmux::Screen& sc, const con::ScreenModel& model, const con::TerminalLooks& looks)
{
    std::map<std::tuple<int, int, bool, bool, bool>, tmux::Cell> shown_as;
    std::map<int, int> bg_shown_as, bg_drawn_as;
    std::string out;
    int wrong = 0;
    for (int y = 1; y <= con::rows && wrong < 5; ++y) {
        for (int x = 1; x <= con::cols && wrong < 5; ++x) {
            const std::string where = "column " + std::to_string(x) + ", row " + std::to_string(y);
            const con::Cell cell = model.at(x, y);
            tmux::Cell c = sc.at(x - 1, y - 1);
            if (c.ch != looks.glyph_of(cell)) {
                out += where + " shows \"" + c.ch + "\" for \"" + looks.glyph_of(cell) + "\"\n";
                ++wrong;
            }
            c.ch = " ";
            const con::Pen& pen = looks.pen_of(cell);
            const auto [it, added] = shown_as.try_emplace({pen.fg, pen.bg, pen.bold, pen.reverse, pen.blink}, c);
            if (!added && !(it->second == c)) {
                out += where + " shows fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
                       " where its pen showed fg " + std::to_string(it->second.fg) + " bg " +
                       std::to_string(it->second.bg) + "\n";
                ++wrong;
            }
            const auto [b, b_added] = bg_shown_as.try_emplace(pen.bg, c.bg);
            const auto [d, d_added] = bg_drawn_as.try_emplace(c.bg, pen.bg);
            if ((!b_added && b->second != c.bg) || (!d_added && d->second != pen.bg)) {
                out += where + ": background " + std::to_string(pen.bg) + " shows as " + std::to_string(c.bg) + "\n";
                ++wrong;
            }
        }
    }
    return out;
}

// Success once the pane shows the model; else how it differs.
testing::AssertionResult shows_model(tmux::Session& s, const con::ScreenModel& model, const con::TerminalLooks& looks)
{
    std::string last;
    if (s.wait_until([&] { return (last = differences(s.screen(), model, looks)).empty(); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << last << s.text();
}

struct Host {
    const char* name;
    bool mosh;
};

void PrintTo(const Host& h, std::ostream* os) { *os << h.name; }

class EndToEndHosted : public testing::TestWithParam<Host> {};

TEST_P(EndToEndHosted, FirstScreenASessionAndEndShowAsTheModelAndSave)
{
    temp_dir d;
    const Fixture fx(5);
    plant(d, fx.bytes);
    const Bytes want = fx.after([] {
        set_name(3, "XY");
        store(3, "PROGRAM COST", 77);
    });
    // The program as the other tests run it, with the terminal type the host
    // gives it noted first.
    const std::string script = d / "run.sh";
    const std::string text = "cd '" + d.path().string() + "' || exit 1\necho \"$TERM\" > term\n" + wrapped_editor() + "\n";
    write_bytes(script, Bytes(text.begin(), text.end()));

    tmux::Options o = options(d);
    o.timeout = std::chrono::seconds(60);  // mosh's first contact, a busy machine
    std::unique_ptr<nested::MoshServer> server;
    std::string command;
    if (GetParam().mosh) {
        server = std::make_unique<nested::MoshServer>(script);
        ASSERT_TRUE(server->started()) << server->why();
        command = server->client_command();
    } else {
        command = nested::in_gnu_screen(d.path().string(), script);
    }
    tmux::Session s(command, o);
    ASSERT_TRUE(wait_for_line(s, d / "term"));
    std::string term = read_text(d / "term");
    term.pop_back();
    SCOPED_TRACE("TERM=" + term);
    const con::TerminalLooks looks = looks_of(term);

    const con::ScreenModel first = model_after(fx.bytes, {});
    ASSERT_TRUE(shows_model(s, first, looks)) << "the first screen";

    using namespace con;
    const std::vector<Key> keys = {
        {"Down", key_down}, {"Down", key_down}, {"Down", key_down}, {"Enter", key_enter},
        {"x", 'x', true},   {"y", 'y', true},   {"Enter", key_enter}, {"Down", key_down},
        {"7", '7', true},   {"7", '7', true},   {"Enter", key_enter},
    };
    send(s, keys);
    const con::ScreenModel edited = model_after(fx.bytes, keys);
    ASSERT_TRUE(shows_model(s, edited, looks)) << "after the session";

    // Round the edit screen to its END, then the selection screen's.
    s.send_keys({"BTab", "BTab", "Enter"});
    ASSERT_TRUE(shows(s, Frame{}, 6, 9, padded("XY", 14)));
    s.send_keys({"Tab", "Tab", "Enter"});
    ASSERT_TRUE(wait_for_line(s, d / "status"));
    EXPECT_EQ(read_text(d / "status"), "0\n");
    EXPECT_EQ(read_text(d / "err"), "");
    EXPECT_EQ(read_bytes(d / "RAST.DAT"), want);
    s.send_keys({"Enter"});  // the wrapper's shell ends, and the host with it
}

INSTANTIATE_TEST_SUITE_P(Hosts, EndToEndHosted,
                         testing::Values(Host{"GnuScreen", false}, Host{"Mosh", true}),
                         [](const testing::TestParamInfo<Host>& i) { return std::string(i.param.name); });

}  // namespace
