// SPDX-License-Identifier: MIT
// The help beside or under the screen (#help, static in the page): shown on
// the first visit, folded away by its button, back by the heading's Help.
// The browser remembers a fold (the page's database, database.js: store
// settings, key help); that is read only once the page has loaded, so the
// first frame waits for no storage, and the help, hidden until then, comes
// on a first visit only.

const helpKey = 'help';
// Whether the help is shown as remembered or as the user chose since, and
// the user's choices not yet written.
let helpDecided = false;
let helpWrites = 0;

function showHelp(on) {
  $('help').hidden = !on;
  $('help-show').setAttribute('aria-expanded', on ? 'true' : 'false');
}

function rememberHelp(on) {
  helpDecided = true;
  ++helpWrites;
  writeStore('settings', (s) => (on ? s.delete(helpKey) : s.put('folded', helpKey))).catch(() => { /* not kept: shown again on the next visit */ }).then(() => { --helpWrites; });
}

$('help-show').addEventListener('click', () => {
  const on = $('help').hidden;
  showHelp(on);
  rememberHelp(on);
  if (on) $('help-fold').focus();
});
$('help-fold').addEventListener('click', () => {
  showHelp(false);
  rememberHelp(false);
  $('help-show').focus();
});
window.addEventListener('load', () => setTimeout(async () => {
  const fold = await readStore('settings', (s) => s.get(helpKey)).catch(() => null);  // no storage: shown
  if (helpDecided) return;  // the user chose meanwhile
  showHelp(fold !== 'folded');
  helpDecided = true;
}));

// For the tests: the help shown as remembered or chosen, and the choice kept.
Object.assign(Module.page, { helpDecided: () => helpDecided && !helpWrites });
