// SPDX-License-Identifier: MIT
#pragma once
// The data's life in the page: opened from what the page hands over, kept in
// the browser's storage while it holds unsaved edits, saved at END.
#include "web/page_backend.h"

namespace page {

// Tells the page the DOS colours, the key codes, the page events and the
// loader's message, and draws the screen that waits for a file.
void introduce();

// Waits until the page has data to edit and loads it into the records as the
// editor's loader does (Reopen::wait_for_data); or starts again on the data
// in memory (Reopen::same_data). Either way the screens start from their
// beginning.
void open_data(Reopen how);

// END: hands what the editor saves (its own bytes) to the page, which writes
// it back or downloads it, and says which.
void save_at_end();

// Before each key: keeps the data in the browser's storage while it differs
// from what was opened or last saved. Only the bytes before the tail are
// written each time: the tail is kept once, when it is opened or replaced.
void keep_edits();

// An import put another tail in memory: it is kept in the browser's storage
// in the place of the one opened.
void tail_replaced();

// The screens from their start over the data in memory.
void restart_screens();

}  // namespace page
