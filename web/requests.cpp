// SPDX-License-Identifier: MIT
#include "web/requests.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "datafile/format.h"
#include "web/bridge.h"
#include "web/data_life.h"

namespace {

// The requests rastdat's program answers (web/rastdat_requests.cpp), by
// the page event that asks for each.
struct Asked {
    page::Event event;
    const char* request;
    bool force;  // apply's --force
};
constexpr Asked asked[] = {
    {page::Event::export_json, "export-json", false}, {page::Event::export_csv, "export-csv", false},
    {page::Event::import, "import", false},           {page::Event::compare, "compare", false},
    {page::Event::save_patch, "save-patch", false},   {page::Event::apply, "apply", false},
    {page::Event::apply_anyway, "apply", true},
};

// rastdat's program made new data (an import, patches applied): the editor
// goes on with it, the screens from their start, its kept edits compared
// with what was opened (a tail that changed is kept again).
void go_on_with_new_data()
{
    try {
        std::vector<uint8_t> bytes(page::bridge::new_data_length());
        page::bridge::take_new_data(bytes);
        const std::vector<uint8_t> old_tail = std::move(tail);
        decode(bytes);
        if (tail != old_tail)
            page::tail_replaced();
    } catch (const std::bad_alloc&) {
        page::bridge::say("The new data cannot be taken: out of memory.", page::bridge::Tone::error);
        return;
    }
    throw page::Restart{page::Reopen::same_data};
}

}  // namespace

namespace page {

void answer_request(Event e)
{
    if (e == Event::new_data) {
        go_on_with_new_data();
        return;
    }
    for (const Asked& a : asked)
        if (a.event == e)
            bridge::ask_rastdat(a.request, a.force, encode());
}

}  // namespace page
