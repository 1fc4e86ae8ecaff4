// SPDX-License-Identifier: MIT
#include "web/page_calls.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "datafile/format.h"
#include "rastdat/export.h"
#include "web/key_names.h"

namespace {

EM_JS(void, page_introduce, (const char* css, const char* keys),
      { Module.page.introduce(UTF8ToString(css), UTF8ToString(keys)); });
// Sleeps until the page has data to open; its length in bytes.
EM_ASYNC_JS(int, page_wait_file, (), { return await Module.page.waitFile(); });
// Copies the data (and then forgets it); 1 when it is edits kept in the
// browser's storage rather than a file.
EM_JS(int, page_take_file, (uint8_t * to), {
    const f = Module.page.takeFile();
    HEAPU8.set(f.bytes, to);
    return f.recovered ? 1 : 0;
});
EM_ASYNC_JS(int, page_save, (const uint8_t* bytes, int len),
            { return await Module.page.save(HEAPU8.slice(bytes, bytes + len)); });
EM_JS(void, page_store, (const uint8_t* bytes, int len), { Module.page.store(HEAPU8.slice(bytes, bytes + len)); });
EM_JS(void, page_unstore, (), { Module.page.unstore(); });
EM_JS(void, page_download, (const char* name, const char* type, const char* text),
      { Module.page.download(UTF8ToString(name), UTF8ToString(type), UTF8ToString(text)); });

// The records, the blocks and the bytes after them: all that a restart keeps.
struct Data {
    std::array<systems, 42> records;
    std::array<uint8_t, 250> b1, b2, b3;
    std::vector<uint8_t> rest;
};

// What was opened or last saved, as the saver writes it; empty for edits kept
// in the browser's storage, which stay unsaved until END.
std::vector<uint8_t> base;
// What the browser's storage holds now; empty for nothing.
std::vector<uint8_t> stored;

void start_screens()
{
    con::reset();
    const Data d{sys, a1, a2, a3, tail};
    reset_state();
    sys = d.records;
    a1 = d.b1;
    a2 = d.b2;
    a3 = d.b3;
    tail = d.rest;
}

std::string key_table()
{
    std::string t;
    for (const auto& [name, code] : page::named_keys)
        t += std::string(t.empty() ? "" : " ") + name + ":" + std::to_string(code);
    return t;
}

}  // namespace

namespace page {

void introduce() { page_introduce(palette_css().c_str(), key_table().c_str()); }

void open_data(bool keep)
{
    if (!keep) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(page_wait_file()));
        const bool recovered = page_take_file(bytes.data()) != 0;
        decode(bytes);
        base = recovered ? std::vector<uint8_t>{} : encode();
        stored.clear();
    }
    start_screens();
}

void save_data()
{
    const std::vector<uint8_t> file = encode();
    if (page_save(file.data(), static_cast<int>(file.size())) == 0)
        return;
    base = file;
    stored.clear();
    page_unstore();
}

void keep_edits()
{
    const std::vector<uint8_t> now = encode();
    if (now == base) {
        if (!stored.empty())
            page_unstore();
        stored.clear();
        return;
    }
    if (now != stored) {
        page_store(now.data(), static_cast<int>(now.size()));
        stored = now;
    }
}

void handle(Event e)
{
    switch (e) {
    case Event::export_json:
        page_download("RAST.json", "application/json", rastdat::export_json().c_str());
        break;
    case Event::export_csv:
        page_download("RAST.csv", "text/csv", rastdat::export_csv().c_str());
        break;
    default:
        break;
    }
}

}  // namespace page
