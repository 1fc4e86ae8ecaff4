// SPDX-License-Identifier: MIT
#pragma once
// What the page does with the data beside the screens: it opens the data the
// page hands over, keeps unsaved edits in the browser's storage, saves at
// END, and answers the page's requests (export, import, compare) with the
// same code as rastdat.
#include "web/page_backend.h"

namespace page {

// Tells the page the DOS colours and the key codes of the console.
void introduce();

// Waits until the page has data to edit and loads it into the records as the
// editor's loader does; or, with `keep`, starts again on the data in memory.
void open_data(bool keep);

// Hands what END saves (the editor's own bytes) to the page, which writes it
// back or downloads it, and says which.
void save_data();

// Before each key: keeps the data in the browser's storage while it differs
// from what was opened or last saved, and tells the page whether it does.
void keep_edits();

// A request of the page that is not a key.
void handle(Event e);

}  // namespace page
