// SPDX-License-Identifier: MIT
// Kept edits. While the data differs from what was opened or last saved,
// the editor hands the page the bytes before the tail (what the records
// hold) after each key, and the bytes after the trailer once, when the file
// is opened. An entry per file opened keeps them in IndexedDB (database
// rastedit, database.js): the records in store edits (a few kilobytes,
// written again at each key), the tail in store tails (as large as the
// file, written once). Edits are kept once their write has completed.
// Entries that earlier releases kept in localStorage are offered too. Each
// entry is offered back ("Edit them" / "Discard them") until it is saved
// or discarded.
//
// One tab owns an entry: it holds a Web Lock named after the entry while it
// has it open, and the browser lets the lock go when the tab closes or
// crashes. Another tab shows a held entry as open in another tab, without
// its buttons, and waits for the lock to be free to offer it again. A
// BroadcastChannel and a storage event tell the other tabs when an entry
// comes, goes, or changes hands; either may fail to arrive, so a tab also
// looks again when it is shown or focused, and every few seconds while it
// is shown. Leaving the page with unsaved edits asks first.

// Each file opened has its own entry of kept edits, under this prefix and
// an id of the opening (two files may have the same name); the prefix
// alone is the one entry the first release kept (in localStorage).
const keptPrefix = 'rastedit.edits';
// The storage keys of this visit's edits that are not saved: leaving the
// page asks first while there are any.
const unsaved = new Set();
// Written only for the storage event it gives the other tabs.
const tabsKey = 'rastedit.tabs';
const hasLocks = !!(navigator.locks && typeof navigator.locks.request === 'function');
const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(keptPrefix) : null;

// Tells the other tabs that an entry came, went, or changed hands: through
// the channel, and through a storage event (a page opened from file:// may
// have no channel to the others).
function announce() {
  if (channel) channel.postMessage('kept');
  try { localStorage.setItem(tabsKey, Date.now() + '.' + Math.random()); } catch (err) { /* none */ }
}

// Store edits holds {name, when, records, tail} under the entry's key
// (records the bytes before the tail, tail their length), store tails a
// Blob under the same key.
const putTail = (key, blob) => writeStore('tails', (s) => s.put(blob, key));
const getTail = (key) => readStore('tails', (s) => s.get(key));
const deleteTail = (key) => writeStore('tails', (s) => s.delete(key)).catch(() => {});
const tailKeys = () => readStore('tails', (s) => s.getAllKeys()).catch(() => []);

// --- Writes, one after another for each entry (a write's promise settles
// once it has run): a write queued behind another of the same entry that
// only replaces it (`latest`) takes its place, so keys typed while a write
// is under way cost one write, of the last.
const lanes = new Map();  // lane -> the writes waiting; there while one runs
function enqueue(lane, run, latest) {
  return new Promise((done) => {
    const write = { run, latest, done: [done] };
    const waiting = lanes.get(lane);
    if (waiting) {
      const last = waiting[waiting.length - 1];
      if (latest && last && last.latest) {
        write.done.push(...last.done);
        waiting[waiting.length - 1] = write;
      } else {
        waiting.push(write);
      }
      return;
    }
    lanes.set(lane, []);
    (async () => {
      for (let w = write; w; w = lanes.get(lane).shift()) {
        await w.run().catch(() => {});
        for (const d of w.done) d();
      }
      lanes.delete(lane);
    })();
  });
}
// The records' writes of an entry go in its own lane; its tail's in another,
// so that a large tail being written does not hold up the records.
const tailLane = (key) => key + ' tail';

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
  return keptPrefix + '.' + Date.now().toString(36) + '.' + Math.random().toString(36).slice(2, 8);
}

// --- Reading entries.
// An entry an earlier release kept in localStorage under `key`, or null:
// {name, when, records (base64), tail (its length)}, or the first release's
// {name, when, data (the whole file in base64)}.
function readEarlier(key) {
  try {
    const kept = JSON.parse(localStorage.getItem(key));
    return kept && (typeof kept.records === 'string' || typeof kept.data === 'string') ? kept : null;
  } catch (err) {
    return null;
  }
}

function earlierEntries() {
  const out = new Map();
  try {
    for (let i = 0; i < localStorage.length; ++i) {
      const key = localStorage.key(i);
      if (key !== keptPrefix && !key.startsWith(keptPrefix + '.')) continue;
      const kept = readEarlier(key);
      if (kept) out.set(key, kept);
    }
  } catch (err) { /* no storage: nothing kept there */ }
  return out;
}

function forgetEarlier(key) {
  try { localStorage.removeItem(key); } catch (err) { /* nothing kept there */ }
}

// Every entry kept, by key: the database's, and earlier releases' in
// localStorage (the database's when both have one).
async function allEntries() {
  const out = earlierEntries();
  const stored = await transact('edits', 'readonly', (t) => {
    const s = t.objectStore('edits');
    const keys = s.getAllKeys();
    const values = s.getAll();
    return () => keys.result.map((k, i) => [k, values.result[i]]);
  }).catch(() => []);
  for (const [key, kept] of stored) if (kept) out.set(key, kept);
  return out;
}

// The entry under `key`, or null when none is kept.
async function readKept(key) {
  const kept = await readStore('edits', (s) => s.get(key)).catch(() => null);
  return kept || readEarlier(key);
}

// The bytes END would save for an entry; `lost` is the length of a tail
// that was not kept.
async function keptBytes(key, kept) {
  if (typeof kept.data === 'string') return { bytes: fromBase64(kept.data), lost: 0 };
  const records = typeof kept.records === 'string' ? fromBase64(kept.records) : new Uint8Array(kept.records);
  const length = Number(kept.tail) || 0;
  if (!length) return { bytes: records, lost: 0 };
  const blob = await getTail(key).catch(() => null);
  if (!blob || blob.size !== length) return { bytes: records, lost: length };
  const bytes = new Uint8Array(records.length + length);
  bytes.set(records);
  bytes.set(new Uint8Array(await blob.arrayBuffer()), records.length);
  return { bytes, lost: 0 };
}

// --- Offers.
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
  const kept = await readKept(k.key);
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
    await forget(k.key);
    await enqueue(tailLane(k.key), () => deleteTail(k.key));
    letGo();
  }
  offerKept();
}

// Offers every kept entry but the one open back, newest first, each with
// its own answer, or as open in another tab while one holds it; an entry
// stays until it is saved or discarded. Each call reads the entries anew;
// only the last one's are shown, and the list is drawn again only when
// what it shows changed.
let offerCount = 0;
let offered = '';
async function offerKept() {
  hearOtherTabs();
  const mine = ++offerCount;
  const [kept, held] = await Promise.all([allEntries(), heldElsewhere()]);
  if (mine !== offerCount) return;
  const entries = [];
  for (const [key, e] of kept)
    if (!current || key !== current.key) entries.push({ key, name: String(e.name), when: String(e.when) });
  entries.sort((a, b) => (a.when < b.when ? 1 : a.when > b.when ? -1 : 0));
  const shows = JSON.stringify(entries.map((k) => [k.key, k.name, k.when, held.has(k.key)]));
  for (const k of entries) if (held.has(k.key)) watch(k.key);
  if (shows === offered) return;
  offered = shows;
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
    } else {
      li.append(button('restore', 'Edit them', () => editKept(k)), ' ',
                button('discard', 'Discard them', () => discardKept(k)));
    }
    list.appendChild(li);
  }
  $('recovered').hidden = !list.firstChild;
}

// Looks at the entries again, as a message from another tab may have been
// missed, once the page has looked at them first (its start screen up).
function lookAgain() {
  if (times.ready && document.visibilityState !== 'hidden') offerKept();
}
if (channel) channel.onmessage = lookAgain;
// Heard from the first offer on, once the start screen is up: listening for
// storage events opens the browser's storage, a slow first step.
let hearing = false;
function hearOtherTabs() {
  if (hearing) return;
  hearing = true;
  window.addEventListener('storage', (e) => {
    if (e.key === null || e.key === tabsKey || e.key.startsWith(keptPrefix)) lookAgain();
  });
}
document.addEventListener('visibilitychange', lookAgain);
window.addEventListener('focus', lookAgain);
window.addEventListener('pageshow', lookAgain);
setInterval(lookAgain, 3000);

// Tails no entry names and no tab holds: left by a tab that opened a file
// with a tail and closed without an edit kept.
async function sweepTails() {
  const held = await heldElsewhere();
  const kept = await allEntries();
  for (const key of await tailKeys()) {
    if (kept.has(key) || held.has(key) || (current && current.key === key)) continue;
    const letGo = await hold(key);
    if (!letGo) continue;
    if (!(await readKept(key))) await enqueue(tailLane(key), () => deleteTail(key));
    letGo();
  }
}

// --- What is open.
// Removes the entry `key` once the writes before it are done: saved, back
// to what was opened, or discarded.
function forget(key) {
  unsaved.delete(key);
  return enqueue(key, () => writeStore('edits', (s) => s.delete(key))
    .then(() => {
      forgetEarlier(key);
      announce();
    }));
}

// What was open is left for other data: once its writes are done, its
// entry is let go, and its tail goes with it when no edits of it are kept.
function leave(was) {
  if (!was) return;
  enqueue(was.key, async () => {
    if (!(await readKept(was.key))) await enqueue(tailLane(was.key), () => deleteTail(was.key));
  }).then(() => { if (was.letGo) was.letGo(); });
}

// The edits of what is open could not be kept: said once, and not tried
// again on every key (a file opened tries again).
function refused(c, err) {
  if (c.refused) return;
  c.refused = true;
  if (current === c)
    say('The edits cannot be kept in this browser: ' + (err && err.message || String(err)) +
        '. They are lost if the page closes before END.', true);
}

// What the page can say of the edits of what is open: 'kept' once every
// edit handed over has been written, 'writing' while a write of its entry
// is under way or waits, 'refused', or 'nothing' when there are none.
function keptState() {
  const c = current;
  if (!c) return 'nothing';
  if (lanes.has(c.key) || lanes.has(tailLane(c.key))) return 'writing';
  if (!unsaved.has(c.key)) return 'nothing';
  if (c.refused) return 'refused';
  // Kept edits opened are kept until an edit of them is handed over.
  return c.written || (c.recovered && !c.storing) ? 'kept' : 'writing';
}

Object.assign(Module.page, {
  store(records) {
    const c = current;
    unsaved.add(c.key);
    if (c.refused) return;
    const entry = { name: c.name, when: new Date().toISOString(), records: records.slice(), tail: c.tail || 0 };
    c.storing = true;
    c.written = false;
    enqueue(c.key, () => {
      if (c.refused) return Promise.resolve();
      return writeStore('edits', (s) => s.put(entry, c.key)).then(() => {
        const first = !c.entered;
        c.entered = c.written = true;
        times.kept = performance.now();
        if (first) {
          forgetEarlier(c.key);  // an earlier release's entry, now in the database
          announce();
        }
      }, (err) => refused(c, err));
    }, true);
  },
  // The bytes after the trailer of what is open, kept once for its entry
  // (and its entry's length of them made right when it is there).
  storeTail(bytes) {
    const c = current;
    const length = c.tail = bytes.length;
    if (c.recovered || c.storing) {
      enqueue(c.key, () => writeStore('edits', (s) => {
        const r = s.get(c.key);
        r.onsuccess = () => {
          if (r.result && r.result.tail !== length) s.put(Object.assign(r.result, { tail: length }), c.key);
        };
      }));
    }
    const earlier = c.recovered && readEarlier(c.key);
    if (earlier && typeof earlier.records === 'string' && earlier.tail !== length) {
      earlier.tail = length;
      try { localStorage.setItem(c.key, JSON.stringify(earlier)); } catch (err) { /* its records move at the next key */ }
    }
    if (!length) {
      enqueue(tailLane(c.key), () => deleteTail(c.key));
      return;
    }
    const blob = new Blob([bytes]);
    enqueue(tailLane(c.key), () => putTail(c.key, blob).catch((err) => {
      if (current === c)
        say('The ' + length + ' bytes after the trailer of ' + c.name + ' cannot be kept in this browser (' +
            (err && err.message || String(err)) + '): kept edits of it would be saved without them.', true);
    }));
  },
  kept: keptState,
  // Saved, or back to what was opened: only the entry of what is open goes.
  unstore() {
    current.written = false;
    forget(current.key);
  },
});

window.addEventListener('beforeunload', (e) => {
  if (!unsaved.size) return;
  e.preventDefault();
  e.returnValue = 'unsaved';  // for browsers that ask only when it is set
});
