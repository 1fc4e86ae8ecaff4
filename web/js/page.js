// SPDX-License-Identifier: MIT
// The page around the editor, the part every other script of web/js/ stands
// on: the compiled editor's Module, the queue of keys and page events it
// reads, the status line, and what the editor tells the page once
// (introduce). assemble.py joins these scripts, in the order page.js,
// opening.js, saving.js, database.js, kept.js, keys.js, requests.js, patches.js,
// layout.js, speech.js, touch.js, help.js, into one
// closure; Module.page is what the compiled editor calls (web/bridge.cpp),
// and each script adds its own calls to it.

function fromBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const s = atob(text);
  const b = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) b[i] = s.charCodeAt(i);
  return b;
}

globalThis.Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  // The compiled editor, held in the page as base64 (#wasm); the compiled
  // script compiles it as soon as it runs.
  wasmBinary: fromBase64(document.getElementById('wasm').textContent),
};

const $ = (id) => document.getElementById(id);
const screen = $('screen');

// What the editor tells the page once (introduce): its key codes by DOM
// name, its page events by name, the loader's message, the largest file.
let keyCodes = {};
const pageEvent = {};
let cannotLoadMessage = '';
let largestFile = 0;
let tooLarge = '';

const events = [];
let eventWaiter = null;
// While rastdat's program answers a request (requests.js), the editor gets
// no key or event: they wait in `events`, as they would behind a request the
// editor answered itself, so that what it answers (new data from an import
// or applied patches) comes before them and no key works on data it replaces.
let holding = 0;
// When things happened (performance.now()), for bench/page_bench.py: the
// editor ready (its start screen drawn, waiting for data), data opened,
// its first frame, the last key, the last frame, and the last time it
// waited for a key (once it had kept the edits).
const times = { ready: 0, open: 0, firstFrame: 0, key: 0, frame: 0, wait: 0 };

function pairs(text) {
  const out = {};
  for (const pair of text.split(' ')) {
    const [name, code] = pair.split(':');
    out[name] = Number(code);
  }
  return out;
}

// A key code or a page event for the editor.
function post(e) {
  if (eventWaiter && !holding) {
    const w = eventWaiter;
    eventWaiter = null;
    w(e);
  } else {
    events.push(e);
  }
}

function holdEvents() {
  ++holding;
}

// Ends a hold; the first event it kept goes to the editor if it waits.
// `first` (an answer's own event) goes before those.
function releaseEvents(first) {
  if (first !== undefined) events.unshift(first);
  --holding;
  if (!holding && eventWaiter && events.length) {
    const w = eventWaiter;
    eventWaiter = null;
    w(events.shift());
  }
}

function say(text, isError) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('error', !!isError);
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

Module.page = {
  introduce(what) {
    $('palette').textContent = what.css;
    keyCodes = pairs(what.keys);
    Object.assign(pageEvent, pairs(what.events));
    cannotLoadMessage = what.cannotLoad;
    largestFile = what.largest;
    tooLarge = what.tooLarge;
  },
  nextEvent() {
    times.wait = performance.now();
    if (events.length && !holding) return Promise.resolve(events.shift());
    return new Promise((resolve) => { eventWaiter = resolve; });
  },
  say,
};
