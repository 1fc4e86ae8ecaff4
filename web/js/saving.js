// SPDX-License-Identifier: MIT
// END: the bytes the editor saves, written back to the file opened when the
// browser lets it (RAST.DAT.bak beside it when a folder was opened), else
// downloaded as RAST.DAT; the page says which.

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

async function writeFile(handle, bytes) {
  const w = await handle.createWritable();
  await w.write(bytes);
  await w.close();
}

// Written back, or downloaded when it cannot be: the bytes always go one
// way.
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
      return;
    } catch (err) {
      download('RAST.DAT', 'application/octet-stream', bytes);
      say('Saved: downloaded as RAST.DAT (' + bytes.length + ' bytes); ' + c.name +
          ' was not written: ' + (err.message || String(err)) + '.', true);
      return;
    }
  }
  download('RAST.DAT', 'application/octet-stream', bytes);
  say('Saved: downloaded as RAST.DAT (' + bytes.length + ' bytes).');
}

Object.assign(Module.page, { save, download });
