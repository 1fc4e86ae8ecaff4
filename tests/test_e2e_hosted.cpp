// SPDX-License-Identifier: MIT
// The real rastedit binary inside GNU screen and inside mosh, both shown in
// the tmux pane the tests read: the first screen, a session and END, each
// screen read back and compared with the screens' model cell for cell, and
// the bytes saved.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/keycodes.h"
#include "tests/e2e_support.h"
#include "tests/nested_terminal.h"
#include "tests/shown_screen.h"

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

std::vector<int16_t> codes(const std::vector<Key>& keys)
{
    std::vector<int16_t> out;
    for (const Key& k : keys)
        out.push_back(k.code);
    return out;
}

// Success once the pane, the program's 40x25 and nothing around it, shows
// the model; else how it differs.
testing::AssertionResult shows_model(tmux::Session& s, const con::ScreenModel& model, const con::TerminalLooks& looks)
{
    const con::Placement at = con::place(con::cols, con::rows, con::rows);
    std::string last;
    const auto differs = [&] {
        std::vector<shown::Cell> cells;
        const tmux::Screen sc = s.screen();
        for (int y = 0; y < con::rows; ++y) {
            for (int x = 0; x < con::cols; ++x) {
                const tmux::Cell c = sc.at(x, y);
                const std::string bg = std::to_string(c.bg);
                cells.push_back({c.ch, bg,
                                 std::to_string(c.fg) + "/" + bg + (c.bold ? " bold" : "") +
                                     (c.reverse ? " reverse" : "") + (c.blink ? " blink" : ""),
                                 c.bg == -1});
            }
        }
        last = shown::differences(cells, con::cols, con::rows, at, model, looks);
        return !last.empty();
    };
    if (s.wait_until([&] { return !differs(); }))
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
    const std::optional<con::TerminalLooks> looks = shown::looks_of(term);
    ASSERT_TRUE(looks) << "no description";

    ASSERT_TRUE(shows_model(s, shown::model_after(fx.bytes, {}), *looks)) << "the first screen";

    using namespace con;
    const std::vector<Key> keys = {
        {"Down", key_down}, {"Down", key_down}, {"Down", key_down}, {"Enter", key_enter},
        {"x", 'x', true},   {"y", 'y', true},   {"Enter", key_enter}, {"Down", key_down},
        {"7", '7', true},   {"7", '7', true},   {"Enter", key_enter},
    };
    send(s, keys);
    ASSERT_TRUE(shows_model(s, shown::model_after(fx.bytes, codes(keys)), *looks)) << "after the session";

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
