// SPDX-License-Identifier: MIT
#include "tests/nested_terminal.h"

#include <signal.h>

#include <chrono>
#include <regex>

#include "tests/test_support.h"

namespace nested {

namespace {

std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string in_gnu_screen(const std::string& dir, const std::string& script)
{
    const std::string rc = dir + "/screenrc";
    // screen.mlterm, the type GNU screen gives its windows inside mlterm,
    // claims more than GNU screen carries out (rep).
    const std::string text = "startup_message off\nautodetach off\nterm screen.mlterm\n";
    testsupport::write_bytes(rc, std::vector<uint8_t>(text.begin(), text.end()));
    return "exec screen -q -c " + quoted(rc) + " sh " + quoted(script);
}

MoshServer::MoshServer(const std::string& script)
{
    // mosh wants a UTF-8 locale on both sides.
    const auto r = testsupport::run_binary(
        "/usr/bin/env", ".",
        {"LC_ALL=C.UTF-8", "mosh-server", "new", "-i", "127.0.0.1", "-p", "60001:60999", "--", "/bin/sh", script},
        std::chrono::seconds(60));
    std::smatch m;
    if (r.status != 0 || !std::regex_search(r.out, m, std::regex("MOSH CONNECT ([0-9]+) ([A-Za-z0-9/+]+)"))) {
        why_ = "mosh-server: status " + std::to_string(r.status) + ": " + r.out + r.err;
        return;
    }
    port_ = std::stoi(m[1]);
    key_ = m[2];
    if (std::smatch p; std::regex_search(r.err, p, std::regex("detached, pid = ([0-9]+)")))
        pid_ = static_cast<pid_t>(std::stol(p[1]));
    else
        why_ = "mosh-server did not say its process id: " + r.err;
}

MoshServer::~MoshServer()
{
    // Still the server: it ends by itself once its program has.
    if (pid_ > 0 && testsupport::read_text("/proc/" + std::to_string(pid_) + "/comm") == "mosh-server\n")
        ::kill(pid_, SIGTERM);
}

std::string MoshServer::client_command() const
{
    // No predicted echo drawn over the editor's screen.
    return "LC_ALL=C.UTF-8 MOSH_PREDICTION_DISPLAY=never MOSH_KEY=" + key_ + " exec mosh-client 127.0.0.1 " +
           std::to_string(port_);
}

}  // namespace nested
