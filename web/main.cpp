// SPDX-License-Identifier: MIT
// rastedit as a web page: the selection screen over data the page opens,
// END hands the saved bytes to the page, and the screens start again.
// Before each key the page is told what changed, in words, for a screen
// reader.
#include "console/console.h"
#include "screens/screens.h"
#include "web/bridge.h"
#include "web/data_life.h"
#include "web/page_backend.h"
#include "web/requests.h"
#include "web/spoken.h"

int main()
{
    page::introduce();
    page::PageBackend backend;
    backend.on_event = page::answer_request;
    page::spoken::Voice voice;
    backend.on_idle = [&voice] {
        page::keep_edits();
        if (const auto w = voice.next(page::spoken::heard()); !w.empty())
            page::bridge::speak(w.c_str());
    };
    con::use_backend(&backend);
    page::Reopen how = page::Reopen::wait_for_data;
    for (;;) {
        page::open_data(how);
        voice.forget();
        try {
            displ();
        } catch (const page::Restart& r) {
            how = r.how;
            continue;
        }
        page::save_at_end();
        how = page::Reopen::same_data;
    }
}
