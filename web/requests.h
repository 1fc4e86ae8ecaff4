// SPDX-License-Identifier: MIT
#pragma once
// The page's requests that are not keys: export, import, compare and the
// patches (web/patches.h), answered with rastdat's own code, so that the
// page and rastdat agree to the byte.
#include "web/page_backend.h"

namespace page {

// Answers `e`; an import that changed the records throws Restart.
void answer_request(Event e);

}  // namespace page
