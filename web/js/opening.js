// SPDX-License-Identifier: MIT
// Opening RAST.DAT: the file input, a drop, the File System Access pickers;
// the data handed to the editor, which starts again on the selection screen
// with it; a file it cannot load gets the loader's message.

let fileWaiter = null;
// Data to open: {name, bytes, handle, folder, recovered, key, letGo}; key
// names its entry of kept edits, which this tab holds until letGo.
let pending = null;
// What is open: {name, read, handle, folder, key, letGo, recovered, tail
// (its length)}; kept.js notes how its entry's writes stand on it.
let current = null;

function enableButtons(on) {
  for (const id of ['export-json', 'export-csv', 'import', 'compare', 'save-patch', 'save-patch-against', 'apply-patch']) $(id).disabled = !on;
}

// Opens data: the editor starts again on the selection screen with it.
function open(data) {
  if (data.bytes.length > largestFile) {
    cannotRead(data.name, tooLarge);
    if (data.letGo) data.letGo();
    return;
  }
  if (!data.key) {
    // A file opened gets an entry of its own (written at its first edit).
    data.key = newKey();
    const held = hold(data.key);
    data.letGo = () => held.then((letGo) => letGo && letGo());
  }
  if (pending) leave(pending);
  times.open = performance.now();
  times.firstFrame = 0;
  // The screen takes the keys first, while the page is still laid out as
  // the last frame left it: later, focus would lay out the status and the
  // buttons changed below once more before the frame does.
  screen.focus();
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
}

function cannotRead(name, why) {
  // The editor's own message when RAST.DAT cannot be read, then the reason.
  say(cannotLoadMessage + '\n' + name + ': ' + why, true);
}

async function openFile(file, handle, folder) {
  // Refused before a byte is read.
  if (file.size > largestFile) {
    cannotRead(file.name, tooLarge);
    return;
  }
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

Object.assign(Module.page, {
  waitFile() {
    if (!times.ready) {
      times.ready = performance.now();
      // The browser's storage is looked at once the start screen is up
      // (its first read is the slowest step of the page's start).
      setTimeout(() => offerKept().then(sweepTails));
    }
    if (pending) return Promise.resolve(pending.bytes.length);
    return new Promise((resolve) => { fileWaiter = resolve; });
  },
  takeFile() {
    const p = pending;
    pending = null;
    // What was open before keeps its entry, offered again.
    if (current && current.key !== p.key) leave(current);
    current = { name: p.name, read: p.bytes, handle: p.handle, folder: p.folder, key: p.key, letGo: p.letGo,
                recovered: !!p.recovered, tail: 0 };
    events.length = 0;
    setTimeout(offerKept);
    return p;
  },
  // The data to open could not be loaded; with kept, what was open
  // before still is, else nothing is open.
  refuseFile(why, kept) {
    const p = pending || current;
    if (pending) leave(pending);
    pending = null;
    if (!kept) {
      leave(current);
      current = null;  // its kept edits, if any, are offered again
      events.length = 0;
      enableButtons(false);
      setTimeout(offerKept);
    }
    cannotRead(p ? p.name : 'RAST.DAT', why);
  },
});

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
