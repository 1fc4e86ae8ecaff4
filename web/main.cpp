// SPDX-License-Identifier: MIT
// rastedit as a web page: the selection screen over data the page opens,
// END hands the saved bytes to the page, and the screens start again.
#include "console/console.h"
#include "screens/screens.h"
#include "web/page_backend.h"
#include "web/page_calls.h"

int main()
{
    page::introduce();
    page::PageBackend backend;
    backend.on_event = page::handle;
    backend.on_idle = page::keep_edits;
    con::use_backend(&backend);
    bool keep = false;
    for (;;) {
        page::open_data(keep);
        try {
            displ();
        } catch (const page::Restart& r) {
            keep = r.keep;
            continue;
        }
        page::save_data();
        keep = true;
    }
}
