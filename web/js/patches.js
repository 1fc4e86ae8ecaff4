// SPDX-License-Identifier: MIT
// Mods as patches: Save as patch (against the file as opened, or against a
// file picked, as Compare picks one) and Apply patch (one patch or several,
// picked or dropped, and Apply anyway after conflicts), passed on to the
// editor as page events, which rastdat's program answers (requests.js).

let opened = null;   // the file as opened, {name, bytes}; null for kept edits
let patches = [];    // the patches refused for conflicts, held for Apply anyway

// What is opened is noted as the editor takes it: kept edits have no file
// as opened in the page.
const takeData = Module.page.takeFile;
Module.page.takeFile = () => {
  const p = takeData();
  opened = p.recovered ? null : { name: p.name, bytes: p.bytes };
  Module.page.offerApplyAnyway(false);
  return p;
};

function applyPatches(files) {
  requestWith(files, pageEvent.apply);
}

$('save-patch').addEventListener('click', () => requestWith(opened ? [opened] : [], pageEvent.savePatch));
picking('save-patch-against', 'save-patch-file', (files) => requestWith(files.slice(0, 1), pageEvent.savePatch));
picking('apply-patch', 'apply-patch-file', applyPatches);
$('apply-anyway').addEventListener('click', () => requestWith(patches, pageEvent.applyAnyway));

// JSON files dropped on the page while data is open are patches to apply
// (anything else dropped opens, opening.js): taken here, in the capture
// phase, before opening's own listener sees the drop.
document.addEventListener('drop', async (e) => {
  const list = e.dataTransfer.files;
  if (!current || !list.length || ![...list].every((f) => /\.json$/i.test(f.name))) return;
  e.preventDefault();
  e.stopPropagation();
  const files = await readFiles(list);
  if (files) applyPatches(files);
}, true);

Object.assign(Module.page, {
  openName: () => (current ? current.name : 'RAST.DAT'),
  // Whether Apply anyway is offered for `files` (refused for conflicts).
  offerApplyAnyway(on, files) {
    $('apply-anyway').hidden = !on;
    patches = on ? files : [];
  },
});
