// SPDX-License-Identifier: MIT
#include "web/bridge.h"

#include <emscripten.h>

namespace {

// UTF8ToString copies each text into a script string, so the pointers need to last only for the
// call. It stops at the first zero byte.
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
EM_JS(void, js_show_rows, (const char* html), { Module.page.showRows(UTF8ToString(html)); });
EM_JS(void, js_frame_shown, (), { Module.page.frameShown(); });
// The await suspends the C++ caller through Asyncify until the page's promise settles, while the
// browser goes on running its own events.
EM_ASYNC_JS(int, js_wait_event, (), { return await Module.page.nextEvent(); });
EM_ASYNC_JS(double, js_wait_file, (), { return await Module.page.waitFile(); });
// Writes all of f.bytes from address `to` on, with no check of the room there. The result tells
// recovered edits (1) from a file (0).
EM_JS(int, js_take_file, (uint8_t * to), {
    const f = Module.page.takeFile();
    HEAPU8.set(f.bytes, to);
    return f.recovered ? 1 : 0;
});
EM_JS(void, js_refuse_file, (const char* why, int kept),
      { Module.page.refuseFile(UTF8ToString(why), kept !== 0); });
// slice copies the bytes before the wait begins, so the page's work does not depend on the
// program's memory staying as it is.
EM_ASYNC_JS(void, js_save, (const uint8_t* bytes, double len),
            { await Module.page.save(HEAPU8.slice(bytes, bytes + len)); });
// subarray is a view of the program's memory, not a copy, so it shows the right bytes only while
// the caller's buffer stays in place.
EM_JS(void, js_store, (const uint8_t* bytes, double len), { Module.page.store(HEAPU8.subarray(bytes, bytes + len)); });
EM_JS(void, js_store_tail, (const uint8_t* bytes, double len),
      { Module.page.storeTail(HEAPU8.subarray(bytes, bytes + len)); });
EM_JS(void, js_unstore, (), { Module.page.unstore(); });
EM_JS(void, js_say, (const char* text, int is_error), { Module.page.say(UTF8ToString(text), is_error !== 0); });
EM_JS(void, js_speak, (const char* words), { Module.page.speak(UTF8ToString(words)); });
// Copied with slice, since the answer comes after this call has returned, when the caller may have
// reused or freed its buffer.
EM_JS(void, js_ask_rastdat, (const char* request, int force, const uint8_t* data, double len), {
    Module.page.askRastdat(UTF8ToString(request), force !== 0, HEAPU8.slice(data, data + len));
});
EM_JS(double, js_new_data_length, (), { return Module.page.newData().length; });
EM_JS(void, js_take_new_data, (uint8_t * to), { HEAPU8.set(Module.page.takeNewData(), to); });

}  // namespace

namespace page::bridge {

void introduce(const Introduction& w)
{
    // Sizes cross as double, which holds whole numbers exactly up to 2^53; an int would turn
    // negative from 2^31 on.
    js_introduce(w.palette_css.c_str(), w.keys.c_str(), w.events.c_str(), w.cannot_load.c_str(),
                 static_cast<double>(w.largest_file), w.too_large.c_str());
}

void show_row(int y, const std::string& html) { js_show_row(y, html.c_str()); }

void show_rows(const std::string& html) { js_show_rows(html.c_str()); }

void frame_shown() { js_frame_shown(); }

int wait_event() { return js_wait_event(); }

std::size_t wait_for_data() { return static_cast<std::size_t>(js_wait_file()); }

// The span's size is not passed on, so `to` must have at least the length that wait_for_data
// returned.
Origin take_data(std::span<uint8_t> to) { return js_take_file(to.data()) != 0 ? Origin::kept_edits : Origin::file; }

void refuse_data(const std::string& why, Still open)
{
    js_refuse_file(why.c_str(), open == Still::data_open_before ? 1 : 0);
}

void hand_over_save(std::span<const uint8_t> file) { js_save(file.data(), static_cast<double>(file.size())); }

void keep(std::span<const uint8_t> file) { js_store(file.data(), static_cast<double>(file.size())); }

void keep_tail(std::span<const uint8_t> tail) { js_store_tail(tail.data(), static_cast<double>(tail.size())); }

void forget_kept() { js_unstore(); }

void say(const std::string& text, Tone tone) { js_say(text.c_str(), tone == Tone::error ? 1 : 0); }

void speak(const char* words) { js_speak(words); }

void ask_rastdat(const char* request, bool force, std::span<const uint8_t> data)
{
    // An empty span is passed as length 0, and the script then gets an empty array.
    js_ask_rastdat(request, force ? 1 : 0, data.data(), static_cast<double>(data.size()));
}

std::size_t new_data_length() { return static_cast<std::size_t>(js_new_data_length()); }

// As with take_data, the script does not learn the size of `to`: call new_data_length first and
// make the buffer that long.
void take_new_data(std::span<uint8_t> to) { js_take_new_data(to.data()); }

}  // namespace page::bridge
