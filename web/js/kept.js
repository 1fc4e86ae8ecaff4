// SPDX-License-Identifier: MIT
// Kept edits: while the data differs from what was opened or last saved,
// the editor hands the page what END would save, which keeps it in
// localStorage, an entry per file opened; each entry is offered back ("Edit
// them" / "Discard them") until it is saved or discarded. Leaving the page
// with unsaved edits asks first.

// Each file opened has its own entry of kept edits, under this prefix and
// an id of the opening (two files may have the same name); the prefix
// alone is the one entry an earlier page kept.
const keptPrefix = 'rastedit.edits';
// The storage keys of this visit's edits that are kept and not saved:
// leaving the page asks first while there are any.
const unsaved = new Set();

function toBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
  return btoa(s);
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

Object.assign(Module.page, {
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
});

window.addEventListener('beforeunload', (e) => {
  if (!unsaved.size) return;
  e.preventDefault();
  e.returnValue = 'unsaved';  // for browsers that ask only when it is set
});
