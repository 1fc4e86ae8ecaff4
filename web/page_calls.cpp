// SPDX-License-Identifier: MIT
#include "web/page_calls.h"

#include <emscripten.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "core/state.h"
#include "datafile/format.h"
#include "rastdat/csv_format.h"  // export_csv only: import_csv is not built here
#include "rastdat/data.h"
#include "rastdat/diff_words.h"
#include "rastdat/differences.h"
#include "rastdat/json_format.h"
#include "rastdat/text.h"
#include "screens/colours.h"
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
// The data the page had to open cannot be loaded: the page forgets it and
// says the editor's own message with `why`; with `kept`, the data open before
// is still open.
EM_JS(void, page_refuse_file, (const char* why, int kept), { Module.page.refuseFile(UTF8ToString(why), kept !== 0); });
EM_ASYNC_JS(int, page_save, (const uint8_t* bytes, int len),
            { return await Module.page.save(HEAPU8.slice(bytes, bytes + len)); });
EM_JS(void, page_store, (const uint8_t* bytes, int len), { Module.page.store(HEAPU8.slice(bytes, bytes + len)); });
EM_JS(void, page_unstore, (), { Module.page.unstore(); });
EM_JS(void, page_download, (const char* name, const char* type, const char* text),
      { Module.page.download(UTF8ToString(name), UTF8ToString(type), UTF8ToString(text)); });
EM_JS(void, page_say, (const char* text, int is_error), { Module.page.say(UTF8ToString(text), is_error !== 0); });
EM_JS(void, page_output, (const char* text), { Module.page.output(UTF8ToString(text)); });
// The file an import or a compare takes: its length (then page_take_text
// copies its bytes) and its name.
EM_JS(int, page_text_length, (), { return Module.page.textIn().bytes.length; });
EM_JS(void, page_take_text, (uint8_t * to), { HEAPU8.set(Module.page.textIn().bytes, to); });
EM_JS(char*, page_text_name, (), {
    const name = Module.page.textIn().name;
    const n = lengthBytesUTF8(name) + 1;
    const p = _malloc(n);
    stringToUTF8(name, p, n);
    return p;
});

// What was opened or last saved, as the saver writes it; empty for edits kept
// in the browser's storage, which stay unsaved until END.
std::vector<uint8_t> base;
// What the browser's storage holds now; empty for nothing.
std::vector<uint8_t> stored;
// Whether the records in memory are data the page opened.
bool loaded = false;

void restore(const rastdat::data_state& d)
{
    sys = d.recs;
    a1 = d.b1;
    a2 = d.b2;
    a3 = d.b3;
    tail = d.rest;
}

// The screens from their start over the data in memory.
void start_screens()
{
    con::reset();
    const rastdat::data_state d = rastdat::data_state::capture();
    reset_state();
    restore(d);
}

struct TextIn {
    std::string name;  // as safe() shows it
    std::vector<uint8_t> bytes;
};

TextIn take_text()
{
    TextIn t;
    char* name = page_text_name();
    t.name = rastdat::safe(std::string_view(name));
    std::free(name);
    t.bytes.resize(static_cast<std::size_t>(page_text_length()));
    page_take_text(t.bytes.data());
    return t;
}

// A JSON export applied by rastdat's importer: on success the screens
// start again over the changed records; on an error nothing changed and the
// page shows rastdat's one line.
void import_text()
{
    const TextIn in = take_text();
    const std::string_view text(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size());
    if (!rastdat::looks_like_json(text)) {
        // rastdat import reads such text as CSV, with libcsv, which the page
        // is built without.
        page_say((in.name + ": not JSON: the page imports only a JSON export; import a CSV with rastdat import").c_str(),
                 1);
        return;
    }
    try {
        rastdat::import_json(text);
    } catch (const rastdat::input_error& e) {
        page_say((in.name + ": " + e.what()).c_str(), 1);
        return;
    }
    page_say(("Imported " + in.name + ".").c_str(), 0);
    throw page::Restart{true};
}

// What `rastdat diff` prints for the data as it stands (A) and a second file (B).
void compare_with()
{
    const TextIn in = take_text();
    const std::vector<uint8_t> a_bytes = encode();  // also sets each parms[0] from its name, as a save would
    const rastdat::data_state a = rastdat::data_state::capture();
    decode(in.bytes);
    encode();
    const rastdat::data_state b = rastdat::data_state::capture();
    restore(a);
    std::vector<std::string> lines;
    if (a_bytes != in.bytes) {
        lines = rastdat::diff_words(rastdat::compare(a, b), a);
        if (lines.empty())
            lines.push_back(rastdat::loads_the_same);
    }
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    page_output(text.c_str());
    page_say(lines.empty() ? ("The data as it stands and " + in.name + " are the same.").c_str()
                           : ("What differs from the data as it stands to " + in.name + ":").c_str(),
             0);
}

std::string key_table()
{
    std::string t;
    for (const auto& [name, code] : page::named_keys)
        t += std::string(t.empty() ? "" : " ") + name + ":" + std::to_string(code);
    return t;
}

// Until a file is open: the selection screen's colours and what to do.
void start_screen()
{
    con::reset();
    con::textmode(1);
    con::_setcursortype(0);
    con::textcolor(text_colour);
    con::textbackground(screen_bg);
    con::clrscr();
    con::gotoxy(3, 2);
    con::cprintf("OPEN RAST.DAT, OR DROP IT HERE");
    page::show(con::screen());
}

}  // namespace

namespace page {

void introduce()
{
    page_introduce(palette_css().c_str(), key_table().c_str());
    start_screen();
}

void open_data(bool keep)
{
    // A file too large for the page's memory cannot be loaded: as the
    // terminal editor does, say so. Refused before anything was read, the
    // data open before stays open; else the page waits for another file.
    while (!keep) {
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(static_cast<std::size_t>(page_wait_file()));
        } catch (const std::bad_alloc&) {
            page_refuse_file("out of memory", loaded ? 1 : 0);
            if (loaded)
                break;
            continue;
        }
        try {
            loaded = false;
            const bool recovered = page_take_file(bytes.data()) != 0;
            decode(bytes);
            base = recovered ? std::vector<uint8_t>{} : encode();
            stored.clear();
            loaded = true;
        } catch (const std::bad_alloc&) {
            base.clear();
            stored.clear();
            page_refuse_file("out of memory", 0);
            start_screen();
        }
        keep = loaded;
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
    case Event::import:
        import_text();
        break;
    case Event::compare:
        compare_with();
        break;
    default:
        break;
    }
}

}  // namespace page
