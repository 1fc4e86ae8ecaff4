// SPDX-License-Identifier: MIT
#pragma once
// The page's requests that are not keys: export, import, compare, Save as
// patch and Apply patch, answered by rastdat's own code (so that the page
// and rastdat agree to the byte), compiled as a second program of the page
// (web/rastdat_requests.cpp) that the page loads when a button first needs
// it. The editor hands it the bytes END would save, and goes on with the
// data an import or applied patches made.
#include "web/page_backend.h"

namespace page {

// Answers `e`; going on with new data throws Restart.
void answer_request(Event e);

}  // namespace page
