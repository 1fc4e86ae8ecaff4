// SPDX-License-Identifier: MIT
#pragma once
// The one place where the editor meets the page's script (Module.page, in
// web/js/): a typed function for each call, each handing over a whole value.
// Nothing else in web/ writes JavaScript. The calls that sleep (Asyncify)
// say so; they and their callers are in asyncify_only.txt.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace page::bridge {

// What the script is told once, before anything else, so that no number or
// message is written in both languages.
struct Introduction {
    std::string palette_css;  // the 16 DOS colours' style rules
    std::string keys;         // "Name:code ...": the keys by their DOM names
    std::string events;       // "name:number ...": the page events (Event)
    std::string cannot_load;  // the loader's message when RAST.DAT cannot be read
    std::size_t largest_file; // the most bytes the page opens
    std::string too_large;    // why a larger file is not opened
};
void introduce(const Introduction& what);

// Puts row y (0 to 24) of the screen element in place of what it shows, or
// all 25 rows at once (each row's markup, a line end between them);
// frame_shown then says that the frame is all there.
void show_row(int y, const std::string& html);
void show_rows(const std::string& html);
void frame_shown();

// Sleeps until the page has a key (its code, > 0) or an event (< 0).
int wait_event();

// Sleeps until the page has data to open; its length in bytes.
std::size_t wait_for_data();

// Where the data to open comes from.
enum class Origin { file, kept_edits };

// Copies the data wait_for_data announced into `to` (its length), and the
// page forgets it.
Origin take_data(std::span<uint8_t> to);

// What is open once data could not be loaded.
enum class Still { nothing, data_open_before };

// The data to open cannot be loaded: the page forgets it and says the
// loader's message with `why`.
void refuse_data(const std::string& why, Still open);

// Sleeps until the page has written back or downloaded what END saves
// (a write refused is downloaded instead: it always goes one way).
void hand_over_save(std::span<const uint8_t> file);

// Keeps `records` (what END would save before the tail) in the browser's
// storage as the edits of what is open; forget_kept removes that entry, and
// only that. keep_tail keeps the bytes after the trailer for that entry,
// apart and once.
void keep(std::span<const uint8_t> records);
void keep_tail(std::span<const uint8_t> tail);
void forget_kept();

// What a screen reader is to hear of the screens now (web/spoken.h), in
// the page's live region.
void speak(const char* words);

enum class Tone { news, error };
// One line in the page's status.
void say(const std::string& text, Tone tone);

// Hands `data` (what END would save) to rastdat's program for the request
// named `request` (web/rastdat_requests.cpp), with the files the page holds
// for it, the open file's name and `force` (apply's --force); the page
// answers in its own time.
void ask_rastdat(const char* request, bool force, std::span<const uint8_t> data);

// The data a request made (Event::new_data): its length, then its bytes.
std::size_t new_data_length();
void take_new_data(std::span<uint8_t> to);

}  // namespace page::bridge
