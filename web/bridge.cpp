// SPDX-License-Identifier: MIT
#include "web/bridge.h"

#include <emscripten.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace {

EM_JS(void, js_introduce,
      (const char* css, const char* keys, const char* events, const char* cannot_load, double largest,
       const char* too_large), {
          Module.page.introduce({
              css: UTF8ToString(css),
              keys: UTF8ToString(keys),
              events: UTF8ToString(events),
              cannotLoad: UTF8ToString(cannot_load),
              largest: largest,
              tooLarge: UTF8ToString(too_large),
          });
      });
EM_JS(void, js_show_row, (int y, const char* html), { Module.page.showRow(y, UTF8ToString(html)); });
EM_JS(void, js_frame_shown, (), { Module.page.frameShown(); });
EM_ASYNC_JS(int, js_wait_event, (), { return await Module.page.nextEvent(); });
EM_ASYNC_JS(double, js_wait_file, (), { return await Module.page.waitFile(); });
EM_JS(int, js_take_file, (uint8_t * to), {
    const f = Module.page.takeFile();
    HEAPU8.set(f.bytes, to);
    return f.recovered ? 1 : 0;
});
EM_JS(void, js_refuse_file, (const char* why, int kept),
      { Module.page.refuseFile(UTF8ToString(why), kept !== 0); });
EM_ASYNC_JS(int, js_save, (const uint8_t* bytes, double len),
            { return await Module.page.save(HEAPU8.slice(bytes, bytes + len)); });
EM_JS(void, js_store, (const uint8_t* bytes, double len), { Module.page.store(HEAPU8.subarray(bytes, bytes + len)); });
EM_JS(void, js_store_tail, (const uint8_t* bytes, double len),
      { Module.page.storeTail(HEAPU8.subarray(bytes, bytes + len)); });
EM_JS(void, js_unstore, (), { Module.page.unstore(); });
EM_JS(void, js_download, (const char* name, const char* type, const char* text),
      { Module.page.download(UTF8ToString(name), UTF8ToString(type), UTF8ToString(text)); });
EM_JS(void, js_say, (const char* text, int is_error), { Module.page.say(UTF8ToString(text), is_error !== 0); });
EM_JS(void, js_output, (const char* text), { Module.page.output(UTF8ToString(text)); });
EM_JS(void, js_offer_anyway, (int on), { Module.page.offerApplyAnyway(on !== 0); });

// The input's name and bytes, copied by the script into memory it takes
// with malloc (0 in a pointer when it could not); the caller frees both.
struct InputCells {
    char* name;
    uint32_t name_length;
    uint8_t* bytes;
    uint32_t length;
};
EM_JS(int, js_input_count, (), { return Module.page.inputs().length; });
EM_JS(void, js_take_input, (int i, InputCells * to), {
    const t = Module.page.inputs()[i];
    const nameLength = lengthBytesUTF8(t.name);
    const name = _malloc(nameLength + 1);
    const bytes = _malloc(Math.max(1, t.bytes.length));
    if (name) stringToUTF8(t.name, name, nameLength + 1);
    if (bytes) HEAPU8.set(t.bytes, bytes);
    HEAPU32[(to >> 2) + 0] = name;
    HEAPU32[(to >> 2) + 1] = nameLength;
    HEAPU32[(to >> 2) + 2] = bytes;
    HEAPU32[(to >> 2) + 3] = t.bytes.length;
});
EM_JS(char*, js_open_name, (), {
    const name = Module.page.openName();
    const n = lengthBytesUTF8(name) + 1;
    const to = _malloc(n);
    if (to) stringToUTF8(name, to, n);
    return to;
});

}  // namespace

namespace page::bridge {

void introduce(const Introduction& w)
{
    js_introduce(w.palette_css.c_str(), w.keys.c_str(), w.events.c_str(), w.cannot_load.c_str(),
                 static_cast<double>(w.largest_file), w.too_large.c_str());
}

void show_row(int y, const std::string& html) { js_show_row(y, html.c_str()); }

void frame_shown() { js_frame_shown(); }

int wait_event() { return js_wait_event(); }

std::size_t wait_for_data() { return static_cast<std::size_t>(js_wait_file()); }

Origin take_data(std::span<uint8_t> to) { return js_take_file(to.data()) != 0 ? Origin::kept_edits : Origin::file; }

void refuse_data(const std::string& why, Still open)
{
    js_refuse_file(why.c_str(), open == Still::data_open_before ? 1 : 0);
}

bool hand_over_save(std::span<const uint8_t> file)
{
    return js_save(file.data(), static_cast<double>(file.size())) != 0;
}

void keep(std::span<const uint8_t> file) { js_store(file.data(), static_cast<double>(file.size())); }

void keep_tail(std::span<const uint8_t> tail) { js_store_tail(tail.data(), static_cast<double>(tail.size())); }

void forget_kept() { js_unstore(); }

void download(const std::string& name, const std::string& type, const std::string& text)
{
    js_download(name.c_str(), type.c_str(), text.c_str());
}

void say(const std::string& text, Tone tone) { js_say(text.c_str(), tone == Tone::error ? 1 : 0); }

void show_output(const std::string& text) { js_output(text.c_str()); }

void offer_apply_anyway(bool on) { js_offer_anyway(on ? 1 : 0); }

std::vector<Input> take_inputs()
{
    std::vector<Input> out;
    const int n = js_input_count();
    for (int i = 0; i < n; ++i) {
        InputCells c{};
        js_take_input(i, &c);
        struct Freed {
            InputCells& c;
            ~Freed()
            {
                std::free(c.name);
                std::free(c.bytes);
            }
        } freed{c};
        if (!c.name || !c.bytes)
            throw std::bad_alloc();
        out.push_back({std::string(c.name, c.name_length), std::vector<uint8_t>(c.bytes, c.bytes + c.length)});
    }
    return out;
}

Input take_input()
{
    std::vector<Input> in = take_inputs();
    if (in.empty())
        return {};
    return std::move(in.front());
}

std::string open_name()
{
    char* name = js_open_name();
    if (!name)
        throw std::bad_alloc();
    std::string s(name);
    std::free(name);
    return s;
}

}  // namespace page::bridge
