// SPDX-License-Identifier: MIT
#pragma once
// The editor's terminal hosted by another program inside the tmux pane the
// end-to-end tests read: GNU screen, or mosh (a server and a client on this
// machine, over the loopback address). tmux then shows what the host drew
// from the editor's bytes, as a user of that host sees it.
//
//     nested::MoshServer server(script);   // runs `sh script` under mosh
//     tmux::Session s(server.client_command(), options);
//     tmux::Session g(nested::in_gnu_screen(dir, script), options);
#include <sys/types.h>

#include <string>

namespace nested {

// A command for the tmux pane that runs `sh script` in GNU screen, with a
// screenrc of its own written into `dir`: no start-up message, no session
// left detached when the pane goes, and the windows' TERM screen.mlterm (as
// inside mlterm: a description that claims rep).
std::string in_gnu_screen(const std::string& dir, const std::string& script);

// mosh-server running `sh script` (whose first line should cd where it
// works: the server starts it in the home directory), waiting for its
// client. The destructor ends the server, by its process id, if it is still
// there.
class MoshServer {
public:
    explicit MoshServer(const std::string& script);
    ~MoshServer();
    MoshServer(const MoshServer&) = delete;
    MoshServer& operator=(const MoshServer&) = delete;

    bool started() const { return pid_ > 0 && port_ > 0; }
    // Why it did not start: mosh-server's own words.
    const std::string& why() const { return why_; }
    // A command for the tmux pane: mosh-client connected to this server.
    std::string client_command() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string key_;
    std::string why_;
};

}  // namespace nested
