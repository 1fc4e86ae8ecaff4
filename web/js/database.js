// SPDX-License-Identifier: MIT
// The page's database in the browser, IndexedDB rastedit: what the page
// keeps across visits, each store for one script (edits and tails for the
// kept edits, kept.js; settings for the help's fold, help.js). A write
// counts once its transaction has completed (durability 'strict' where the
// browser has it). Nothing the page must find again is kept in
// localStorage: a busy Chromium was seen to hand a reloaded page an empty
// one, whose writes went nowhere, while this database kept every write.

let database = null;
let blockedSaid = false;
function openDatabase() {
  if (!database) {
    database = new Promise((resolve, reject) => {
      if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('this browser has no IndexedDB');
      const r = indexedDB.open('rastedit', 2);
      r.onupgradeneeded = () => {
        for (const store of ['tails', 'edits', 'settings'])
          if (!r.result.objectStoreNames.contains(store)) r.result.createObjectStore(store);
      };
      // A tab of an earlier release holds the database open: it waits.
      r.onblocked = () => {
        if (!blockedSaid)
          say('The edits are kept once the page\'s other tabs are reloaded or closed: an earlier ' +
              'release of the page holds its storage.', true);
        blockedSaid = true;
      };
      r.onsuccess = () => {
        const db = r.result;
        // A later release asks for the database: it gets it, and this page opens it again.
        db.onversionchange = () => {
          db.close();
          database = null;
        };
        resolve(db);
      };
      r.onerror = () => reject(r.error);
    });
    database.catch(() => { database = null; });
  }
  return database;
}

// Runs `act` in a transaction over `stores`: resolves with what the
// function `act` returns gives, once the transaction has completed.
function transact(stores, mode, act) {
  return openDatabase().then((db) => new Promise((resolve, reject) => {
    const t = db.transaction(stores, mode, mode === 'readwrite' ? { durability: 'strict' } : undefined);
    const result = act(t);
    t.oncomplete = () => resolve(result && result());
    t.onerror = t.onabort = () => reject(t.error || new Error('the write was not completed'));
  }));
}

// One request on one store: `ask` makes it; resolves with its result once
// the transaction has completed.
function readStore(store, ask) {
  return transact(store, 'readonly', (t) => {
    const r = ask(t.objectStore(store));
    return () => r.result;
  });
}
// Writes to one store: `act` changes it; resolves once that is written.
function writeStore(store, act) {
  return transact(store, 'readwrite', (t) => { act(t.objectStore(store)); });
}

// The tests put what an earlier visit kept through it.
Object.assign(Module.page, { transact });
