// SPDX-License-Identifier: MIT
// Kept edits. While the data differs from what was opened or last saved,
// the editor hands the page the bytes before the tail (what the records
// hold) after each key, and the bytes after the trailer once, when the file
// is opened. An entry per file opened keeps them: the first in localStorage
// (small: a few kilobytes), the tail in IndexedDB (as large as the file).
// Each entry is offered back ("Edit them" / "Discard them") until it is
// saved or discarded.
//
// One tab owns an entry: it holds a Web Lock named after the entry while it
// has it open, and the browser lets the lock go when the tab closes or
// crashes. Another tab shows a held entry as open in another tab, without
// its buttons, and waits for the lock to be free to offer it again; a
// BroadcastChannel tells the other tabs when an entry comes, goes, or
// changes hands. Leaving the page with unsaved edits asks first.

// Each file opened has its own entry of kept edits, under this prefix and
// an id of the opening (two files may have the same name); the prefix
// alone is the one entry an earlier page kept.
const keptPrefix = 'rastedit.edits';
// The storage keys of this visit's edits that are kept and not saved:
// leaving the page asks first while there are any.
const unsaved = new Set();
// Whether the browser's storage refused the edits of what is open: said
// once, and not tried again on every key (a file opened tries again).
let keepRefused = false;
// Written only for the storage event it gives the other tabs.
const tabsKey = 'rastedit.tabs';
const hasLocks = !!(navigator.locks && typeof navigator.locks.request === 'function');
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(keptPrefix) : null;

function toBase64(bytes) {
  if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
  // In pieces that String.fromCharCode takes as arguments, joined once.
  const parts = [];
  for (let i = 0; i < bytes.length; i += 0x8000)
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
  return btoa(parts.join(''));
}

// Tells the other tabs that an entry came, went, or changed hands: through
// the channel, and through a storage event (a page opened from file:// may
// have no channel to the others).
function announce() {
  if (channel) channel.postMessage('kept');
  try { localStorage.setItem(tabsKey, Date.now() + '.' + Math.random()); } catch (err) { /* none */ }
}

// --- The tails, in IndexedDB: database rastedit, store tails, a Blob under
// the entry's key.
let tailDb = null;
function tails(mode, act) {
  if (!tailDb) {
    tailDb = new Promise((resolve, reject) => {
      const r = indexedDB.open('rastedit', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('tails');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }
  return tailDb.then((db) => new Promise((resolve, reject) => {
    const t = db.transaction('tails', mode);
    const req = act(t.objectStore('tails'));
    t.oncomplete = () => resolve(req.result);
    t.onerror = t.onabort = () => reject(t.error || req.error);
  }));
}
const putTail = (key, blob) => tails('readwrite', (s) => s.put(blob, key));
const getTail = (key) => tails('readonly', (s) => s.get(key));
const deleteTail = (key) => tails('readwrite', (s) => s.delete(key)).catch(() => {});
const tailKeys = () => tails('readonly', (s) => s.getAllKeys()).catch(() => []);

// --- Who has an entry open.
// Holds the entry `key` for this tab if no tab does: a function that lets
// it go, or null when another tab holds it.
function hold(key) {
  if (!hasLocks) return Promise.resolve(() => {});
  return new Promise((resolve) => {
    navigator.locks.request(key, { ifAvailable: true }, (lock) => {
      if (!lock) {
        resolve(null);
        return undefined;
      }
      return new Promise((letGo) => resolve(() => { letGo(); announce(); }));
    }).catch(() => resolve(() => {}));  // a browser that refuses locks here: every tab may take an entry
  });
}

// The entries other tabs hold now.
async function heldElsewhere() {
  if (!hasLocks) return new Set();
  try {
    const q = await navigator.locks.query();
    return new Set(q.held.map((l) => l.name));
  } catch (err) {
    return new Set();
  }
}

// Offers the entry `key` again once its tab is gone (closed or crashed:
// the browser lets its lock go): a shared request is granted then, and
// given back at once.
const watched = new Set();
function watch(key) {
  if (!hasLocks || watched.has(key)) return;
  watched.add(key);
  navigator.locks.request(key, { mode: 'shared' }, () => {}).catch(() => {}).then(() => {
    watched.delete(key);
    offerKept();
  });
}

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
  announce();
}

// The entry of kept edits under `key`, or null when there is none to read:
// {name, when, records (base64), tail (its length)}, or an earlier page's
// {name, when, data (the whole file in base64)}.
function readKept(key) {
  try {
    const kept = JSON.parse(localStorage.getItem(key));
    return kept && (typeof kept.records === 'string' || typeof kept.data === 'string') ? kept : null;
  } catch (err) {
    return null;
  }
}

// The bytes END would save for an entry; `lost` is the length of a tail
// that was not kept.
async function keptBytes(key, kept) {
  if (typeof kept.data === 'string') return { bytes: fromBase64(kept.data), lost: 0 };
  const records = fromBase64(kept.records);
  const length = Number(kept.tail) || 0;
  if (!length) return { bytes: records, lost: 0 };
  const blob = await getTail(key).catch(() => null);
  if (!blob || blob.size !== length) return { bytes: records, lost: length };
  const bytes = new Uint8Array(records.length + length);
  bytes.set(records);
  bytes.set(new Uint8Array(await blob.arrayBuffer()), records.length);
  return { bytes, lost: 0 };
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

function button(className, text, onclick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = className;
  b.textContent = text;
  b.onclick = onclick;
  return b;
}

async function editKept(k) {
  const letGo = await hold(k.key);
  if (!letGo) {
    offerKept();  // taken meanwhile by another tab
    return;
  }
  const kept = readKept(k.key);
  if (!kept) {
    letGo();
    offerKept();  // discarded meanwhile (in another tab)
    return;
  }
  const { bytes, lost } = await keptBytes(k.key, kept);
  unsaved.add(k.key);
  open({ name: k.name, bytes, handle: null, folder: null, recovered: true, key: k.key, letGo });
  if (lost)
    say('The kept edits of ' + k.name + ' are open, but not the ' + lost + ' bytes after its trailer, which ' +
        'this browser did not keep: END saves the file without them.', true);
}

async function discardKept(k) {
  const letGo = await hold(k.key);
  if (letGo) {
    forget(k.key);
    await deleteTail(k.key);
    letGo();
  }
  offerKept();
}

// Offers every kept entry back, each with its own answer, or as open in
// another tab while one holds it; an entry stays until it is saved or
// discarded. Each call draws the list anew; only the last one's is shown.
let offerCount = 0;
async function offerKept() {
  const mine = ++offerCount;
  const entries = keptEntries();
  const held = await heldElsewhere();
  if (mine !== offerCount) return;
  const list = $('kept');
  list.textContent = '';
  for (const k of entries) {
    const li = document.createElement('li');
    li.dataset.key = k.key;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = k.name;
    const when = document.createElement('span');
    when.className = 'when';
    const t = new Date(k.when);
    when.textContent = isNaN(t) ? k.when : t.toLocaleString();
    li.append('Unsaved edits of ', name, ' from ', when, ' ');
    if (held.has(k.key)) {
      li.className = 'elsewhere';
      li.append('open in another tab');
      watch(k.key);
    } else {
      li.append(button('restore', 'Edit them', () => editKept(k)), ' ',
                button('discard', 'Discard them', () => discardKept(k)));
    }
    list.appendChild(li);
  }
  $('recovered').hidden = !list.firstChild;
}

// Tails no entry names and no tab holds: left by a tab that opened a file
// with a tail and closed without an edit kept.
async function sweepTails() {
  const held = await heldElsewhere();
  for (const key of await tailKeys()) {
    if (readKept(key) || held.has(key) || (current && current.key === key)) continue;
    const letGo = await hold(key);
    if (!letGo) continue;
    if (!readKept(key)) await deleteTail(key);
    letGo();
  }
}

// What was open is left for other data: its entry is let go, and its tail
// goes with it when no edits of it are kept.
function leave(was) {
  if (!was) return;
  if (was.letGo) was.letGo();
  if (!readKept(was.key)) deleteTail(was.key);
}

if (channel) channel.onmessage = () => offerKept();
window.addEventListener('storage', (e) => {
  if (e.key === null || e.key === tabsKey || e.key.startsWith(keptPrefix)) offerKept();
});

Object.assign(Module.page, {
  store(records) {
    unsaved.add(current.key);
    if (keepRefused) return;
    const first = !readKept(current.key);
    try {
      localStorage.setItem(current.key, JSON.stringify(
        { name: current.name, when: new Date().toISOString(), records: toBase64(records), tail: current.tail || 0 }));
    } catch (err) {
      keepRefused = true;
      say('The edits cannot be kept in this browser: ' + (err.message || String(err)) +
          '. They are lost if the page closes before END.', true);
      return;
    }
    if (first) announce();
  },
  // The bytes after the trailer of what is open, kept once for its entry
  // (in the entry's place when it is there).
  storeTail(bytes) {
    const c = current;
    c.tail = bytes.length;
    const kept = readKept(c.key);
    if (kept && typeof kept.records === 'string' && kept.tail !== c.tail) {
      kept.tail = c.tail;
      try { localStorage.setItem(c.key, JSON.stringify(kept)); } catch (err) { /* said at the next store */ }
    }
    if (!bytes.length) {
      deleteTail(c.key);
      return;
    }
    putTail(c.key, new Blob([bytes])).catch((err) => {
      if (current === c)
        say('The ' + c.tail + ' bytes after the trailer of ' + c.name + ' cannot be kept in this browser (' +
            (err && err.message || String(err)) + '): kept edits of it would be saved without them.', true);
    });
  },
  // Saved, or back to what was opened: only the entry of what is open goes.
  unstore() {
    forget(current.key);
  },
});

window.addEventListener('beforeunload', (e) => {
  if (!unsaved.size) return;
  e.preventDefault();
  e.returnValue = 'unsaved';  // for browsers that ask only when it is set
});
