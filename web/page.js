// SPDX-License-Identifier: MIT
// The page around the editor: it opens RAST.DAT (file input, drop, or the
// File System Access API), turns keyboard events into the console's key
// codes, shows the frames the compiled editor sends, saves what END gives
// (written back, or downloaded as RAST.DAT), keeps unsaved edits in
// localStorage (an entry per file opened, each offered back until it is
// saved or discarded), and passes the buttons on to the editor as page
// events. It is one script in one closure, as the page inlines it, which is
// why it runs past 400 lines.
'use strict';

function fromBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const s = atob(text);
  const b = new Uint8Array(s.length);
  for (let i = 0; i < s.length; ++i) b[i] = s.charCodeAt(i);
  return b;
}

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  // The compiled editor, held in the page as base64 (#wasm); the compiled
  // script compiles it as soon as it runs.
  wasmBinary: fromBase64(document.getElementById('wasm').textContent),
};

(function () {
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  // Each file opened has its own entry of kept edits, under this prefix and
  // an id of the opening (two files may have the same name); the prefix
  // alone is the one entry an earlier page kept.
  const keptPrefix = 'rastedit.edits';
  // The page events of the backend (web/page_backend.h, Event).
  const pageEvent = { reopen: -1, exportJson: -2, exportCsv: -3, import: -4, compare: -5 };

  const events = [];
  let eventWaiter = null;
  let fileWaiter = null;
  let pending = null;   // data to open: {name, bytes, handle, folder, recovered, key}
  let current = null;   // what is open: {name, read, handle, folder, key}
  let keyCodes = {};
  // The storage keys of this visit's edits that are kept and not saved:
  // leaving the page asks first while there are any.
  const unsaved = new Set();
  let textIn = null;    // {name, bytes} for an import or a compare
  // When things happened (performance.now()), for bench/page_bench.py: the
  // editor ready (its start screen drawn, waiting for data), data opened,
  // its first frame, the last key, the last frame.
  const times = { ready: 0, open: 0, firstFrame: 0, key: 0, frame: 0 };

  function post(e) {
    if (eventWaiter) {
      const w = eventWaiter;
      eventWaiter = null;
      w(e);
    } else {
      events.push(e);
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

  function toBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  }

  function download(name, type, data) {
    const url = URL.createObjectURL(new Blob([data], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function enableButtons(on) {
    for (const id of ['export-json', 'export-csv', 'import', 'compare']) $(id).disabled = !on;
  }

  // The most the editor's memory can take in one piece (its lengths are 32-bit).
  const largest = 0x7fffffff;

  // Opens data: the editor starts again on the selection screen with it.
  function open(data) {
    if (data.bytes.length > largest) {
      cannotRead(data.name, 'out of memory');
      return;
    }
    times.open = performance.now();
    times.firstFrame = 0;
    pending = data;
    say(data.recovered
      ? 'The kept edits of ' + data.name + ' are open: END downloads the saved RAST.DAT.'
      : 'Opened ' + data.name + (data.handle ? ': END writes it back.' : ': END downloads the saved RAST.DAT.'));
    enableButtons(true);
    if (fileWaiter) {
      const w = fileWaiter;
      fileWaiter = null;
      w(pending.bytes.length);
    } else {
      post(pageEvent.reopen);
    }
    screen.focus();
  }

  function cannotRead(name, why) {
    // The editor's own message when RAST.DAT cannot be read, then the reason.
    say('FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY \n' + name + ': ' + why, true);
  }

  async function openFile(file, handle, folder) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (err) {
      cannotRead(file.name, err.message || String(err));
      return;
    }
    open({ name: file.name, bytes, handle: handle || null, folder: folder || null, recovered: false });
  }

  async function openHandle(handle) {
    let file;
    try {
      file = await handle.getFile();
    } catch (err) {
      cannotRead(handle.name, err.message || String(err));
      return;
    }
    await openFile(file, handle, null);
  }

  async function openFolder(folder) {
    let handle;
    try {
      handle = await folder.getFileHandle('RAST.DAT');
    } catch (err) {
      cannotRead(folder.name + '/RAST.DAT', err.message || String(err));
      return;
    }
    const file = await handle.getFile();
    await openFile(file, handle, folder);
  }

  async function writeFile(handle, bytes) {
    const w = await handle.createWritable();
    await w.write(bytes);
    await w.close();
  }

  // END: writes the bytes back to the file opened when the browser lets it,
  // else downloads them as RAST.DAT. 1 when they went either way.
  async function save(bytes) {
    const c = current;
    if (c.handle) {
      try {
        if (c.handle.requestPermission &&
            (await c.handle.requestPermission({ mode: 'readwrite' })) !== 'granted')
          throw new Error('permission to write was not given');
        const onDisk = new Uint8Array(await (await c.handle.getFile()).arrayBuffer());
        if (!sameBytes(onDisk, c.read))
          throw new Error('it changed on disk since it was opened, so it is left as it is');
        let bak = '';
        if (c.folder && !sameBytes(onDisk, bytes)) {
          await writeFile(await c.folder.getFileHandle('RAST.DAT.bak', { create: true }), onDisk);
          bak = ', the old file kept as RAST.DAT.bak';
        }
        await writeFile(c.handle, bytes);
        c.read = bytes;
        say('Saved: ' + c.name + ' written back (' + bytes.length + ' bytes)' + bak + '.');
        return 1;
      } catch (err) {
        download('RAST.DAT', 'application/octet-stream', bytes);
        say('Saved: downloaded as RAST.DAT (' + bytes.length + ' bytes); ' + c.name +
            ' was not written: ' + (err.message || String(err)) + '.', true);
        return 1;
      }
    }
    download('RAST.DAT', 'application/octet-stream', bytes);
    say('Saved: downloaded as RAST.DAT (' + bytes.length + ' bytes).');
    return 1;
  }

  // What the compiled editor calls (web/page_backend.cpp, web/page_calls.cpp).
  Module.page = {
    introduce(css, keys) {
      $('palette').textContent = css;
      for (const pair of keys.split(' ')) {
        const [name, code] = pair.split(':');
        keyCodes[name] = Number(code);
      }
    },
    show(html) {
      const first = !window.rasteditFrames;
      screen.innerHTML = html;
      if (first) fit();
      void screen.offsetHeight;  // the layout of the frame, in the times
      times.frame = performance.now();
      if (!times.firstFrame) times.firstFrame = times.frame;
      window.rasteditFrames = (window.rasteditFrames || 0) + 1;
    },
    nextEvent() {
      if (events.length) return Promise.resolve(events.shift());
      return new Promise((resolve) => { eventWaiter = resolve; });
    },
    waitFile() {
      if (!times.ready) {
        times.ready = performance.now();
        // The browser's storage is looked at once the start screen is up
        // (its first read is the slowest step of the page's start).
        setTimeout(offerKept);
      }
      if (pending) return Promise.resolve(pending.bytes.length);
      return new Promise((resolve) => { fileWaiter = resolve; });
    },
    takeFile() {
      const p = pending;
      pending = null;
      // Kept edits go on under their own entry; a file opened gets a new one
      // (written at its first edit). What was open before keeps its entry.
      current = { name: p.name, read: p.bytes, handle: p.handle, folder: p.folder, key: p.key || newKey() };
      events.length = 0;
      setTimeout(offerKept);
      return p;
    },
    // The data to open could not be loaded; with kept, what was open
    // before still is, else nothing is open.
    refuseFile(why, kept) {
      const p = pending || current;
      pending = null;
      if (!kept) {
        current = null;  // its kept edits, if any, are offered again
        events.length = 0;
        enableButtons(false);
        setTimeout(offerKept);
      }
      cannotRead(p ? p.name : 'RAST.DAT', why);
    },
    save,
    store(bytes) {
      unsaved.add(current.key);
      try {
        localStorage.setItem(current.key, JSON.stringify(
          { name: current.name, when: new Date().toISOString(), data: toBase64(bytes) }));
      } catch (err) {
        say('The edits cannot be kept in this browser: ' + (err.message || String(err)), true);
      }
    },
    // Saved, or back to what was opened: only the entry of what is open goes.
    unstore() {
      forget(current.key);
    },
    download,
    say,
    output(text) {
      $('output').textContent = text;
      $('output').hidden = text === '';
    },
    textIn: () => textIn,
  };

  // Keys: only those the editor knows, and never with Ctrl, Alt or Meta, so
  // the browser's own shortcuts keep working.
  function keyOf(e) {
    if (e.ctrlKey || e.altKey || e.metaKey) return 0;
    if (e.key === 'Tab') return e.shiftKey ? keyCodes.ShiftTab : keyCodes.Tab;
    if (e.key in keyCodes && e.key !== 'ShiftTab') return keyCodes[e.key];
    if (e.key.length === 1 && /[A-Za-z0-9-]/.test(e.key)) return e.key.charCodeAt(0);
    return 0;
  }

  function isControl(el) {
    return el && /^(INPUT|BUTTON|SELECT|TEXTAREA|A)$/.test(el.tagName);
  }

  document.addEventListener('keydown', (e) => {
    if (!current || isControl(e.target)) return;
    const k = keyOf(e);
    if (!k) return;
    e.preventDefault();
    times.key = performance.now();
    post(k);
  });

  // A paste types its text as keys, as in a terminal: each line end is Enter.
  document.addEventListener('paste', (e) => {
    if (!current || isControl(e.target)) return;
    const text = (e.clipboardData && e.clipboardData.getData('text/plain')) || '';
    e.preventDefault();
    for (const ch of text.replace(/\r\n?/g, '\n')) {
      const c = ch.codePointAt(0);
      if (ch === '\n') post(keyCodes.Enter);
      else if (c > 0 && c < 127) post(c);
    }
  });

  window.addEventListener('beforeunload', (e) => {
    if (!unsaved.size) return;
    e.preventDefault();
    e.returnValue = 'unsaved';  // for browsers that ask only when it is set
  });

  // Opening: the file input, a drop, and the File System Access pickers.
  $('file').addEventListener('change', (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (f) openFile(f, null, null);
  });
  const hasPicker = typeof window.showOpenFilePicker === 'function';
  $('open').addEventListener('click', async () => {
    if (!hasPicker) {
      $('file').click();
      return;
    }
    try {
      const [h] = await window.showOpenFilePicker();
      await openHandle(h);
    } catch (err) {
      if (err.name !== 'AbortError') say(err.message || String(err), true);
    }
  });
  if (typeof window.showDirectoryPicker === 'function') {
    $('open-folder').hidden = false;
    $('open-folder').addEventListener('click', async () => {
      try {
        await openFolder(await window.showDirectoryPicker({ mode: 'readwrite' }));
      } catch (err) {
        if (err.name !== 'AbortError') say(err.message || String(err), true);
      }
    });
  }
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    const item = e.dataTransfer.items && e.dataTransfer.items[0];
    // Taken before the first wait: the drop's data is gone after it.
    const f = e.dataTransfer.files[0];
    if (item && typeof item.getAsFileSystemHandle === 'function') {
      let h = null;
      try { h = await item.getAsFileSystemHandle(); } catch (err) { h = null; }
      if (h && h.kind === 'file') return openHandle(h);
      if (h && h.kind === 'directory') return openFolder(h);
    }
    if (f) openFile(f, null, null);
  });

  // The buttons pass requests to the editor; the screen keeps the keys.
  function request(id, ev) {
    $(id).addEventListener('click', () => { post(ev); screen.focus(); });
  }
  request('export-json', pageEvent.exportJson);
  request('export-csv', pageEvent.exportCsv);
  function withText(button, input, ev) {
    $(button).addEventListener('click', () => $(input).click());
    $(input).addEventListener('change', async (e) => {
      const f = e.target.files[0];
      e.target.value = '';
      if (!f) return;
      textIn = { name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) };
      post(ev);
      screen.focus();
    });
  }
  withText('import', 'import-file', pageEvent.import);
  withText('compare', 'compare-file', pageEvent.compare);

  // A storage key no entry has: the time and a random part, so that pages
  // open at once in two tabs do not share one.
  function newKey() {
    for (;;) {
      const key = keptPrefix + '.' + Date.now().toString(36) + '.' + Math.random().toString(36).slice(2, 8);
      try {
        if (localStorage.getItem(key) === null) return key;
      } catch (err) {
        return key;  // no storage: store() says so
      }
    }
  }

  function forget(key) {
    unsaved.delete(key);
    try { localStorage.removeItem(key); } catch (err) { /* nothing kept */ }
  }

  // The entry of kept edits under `key`, or null when there is none to read.
  function readKept(key) {
    try {
      const kept = JSON.parse(localStorage.getItem(key));
      return kept && typeof kept.data === 'string' ? kept : null;
    } catch (err) {
      return null;
    }
  }

  // Every entry of kept edits but the one open, newest first.
  function keptEntries() {
    const out = [];
    try {
      for (let i = 0; i < localStorage.length; ++i) {
        const key = localStorage.key(i);
        if (key !== keptPrefix && !key.startsWith(keptPrefix + '.')) continue;
        if (current && key === current.key) continue;
        const kept = readKept(key);
        if (kept) out.push({ key, name: String(kept.name), when: String(kept.when) });
      }
    } catch (err) { /* no storage: nothing kept */ }
    return out.sort((a, b) => (a.when < b.when ? 1 : a.when > b.when ? -1 : 0));
  }

  // Offers every kept entry back, each with its own answer; an entry stays
  // until it is saved or discarded.
  function offerKept() {
    const list = $('kept');
    list.textContent = '';
    for (const k of keptEntries()) {
      const li = document.createElement('li');
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = k.name;
      const when = document.createElement('span');
      when.className = 'when';
      const t = new Date(k.when);
      when.textContent = isNaN(t) ? k.when : t.toLocaleString();
      const edit = document.createElement('button');
      edit.type = 'button';
      edit.className = 'restore';
      edit.textContent = 'Edit them';
      edit.onclick = () => {
        const kept = readKept(k.key);
        if (!kept) {
          offerKept();  // discarded meanwhile (in another tab)
          return;
        }
        unsaved.add(k.key);
        open({ name: k.name, bytes: fromBase64(kept.data), handle: null, folder: null, recovered: true, key: k.key });
      };
      const discard = document.createElement('button');
      discard.type = 'button';
      discard.className = 'discard';
      discard.textContent = 'Discard them';
      discard.onclick = () => {
        forget(k.key);
        offerKept();
      };
      li.append('Unsaved edits of ', name, ' from ', when, ' ', edit, ' ', discard);
      list.appendChild(li);
    }
    $('recovered').hidden = !list.firstChild;
  }

  // The screen fills the window: the font size that fits 40x25 cells. The
  // grid's size is in proportion to its font's, so one look at it suffices.
  function fit() {
    const main = screen.parentElement;
    const size = parseFloat(getComputedStyle(screen).fontSize);
    const w = screen.offsetWidth, h = screen.offsetHeight;
    if (!w || !h) return;
    const scale = Math.min(main.clientWidth / w, main.clientHeight / h);
    screen.style.fontSize = Math.max(6, Math.floor(size * scale * 0.98)) + 'px';
  }
  window.addEventListener('resize', fit);

  // Hooks for the page's tests: the same paths a user's picks take.
  window.rastedit = {
    openBytes: (name, bytes) => open({ name, bytes: new Uint8Array(bytes), handle: null, folder: null, recovered: false }),
    openHandle,
    openFolder,
    fit,
    // Whether the editor has taken every key and request and waits for more.
    idle: () => events.length === 0 && (eventWaiter !== null || fileWaiter !== null),
    times,
  };
  // A blank 40x25 screen until the editor draws its first frame (at once,
  // unless the browser cannot run it); the first frame fits it.
  screen.textContent = Array(25).fill(' '.repeat(40)).join('\n');
})();
