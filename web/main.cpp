// SPDX-License-Identifier: MIT
// rastedit as a web page: the selection screen over data the page opens,
// END hands the saved bytes to the page, and the screens start again.
#include "console/console.h"
#include "screens/screens.h"
#include "web/data_life.h"
#include "web/page_backend.h"
#include "web/requests.h"

int main()
{
    page::introduce();
    page::PageBackend backend;
    backend.on_event = page::answer_request;
    backend.on_idle = page::keep_edits;
    con::use_backend(&backend);
    page::Reopen how = page::Reopen::wait_for_data;
    for (;;) {
        page::open_data(how);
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
