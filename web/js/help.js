// SPDX-License-Identifier: MIT
// The help beside or under the screen (#help, static in the page): shown on
// the first visit, folded away by its button, back by the heading's Help.
// The browser remembers a fold (localStorage, rastedit.help); that is read
// only once the page has loaded, so the first frame waits for no storage,
// and the help, hidden until then, comes on a first visit only.

const helpKey = 'rastedit.help';

function showHelp(on) {
  $('help').hidden = !on;
  $('help-show').setAttribute('aria-expanded', on ? 'true' : 'false');
}

function rememberHelp(on) {
  try {
    if (on) localStorage.removeItem(helpKey);
    else localStorage.setItem(helpKey, 'folded');
  } catch (err) { /* not kept: shown again on the next visit */ }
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
window.addEventListener('load', () => setTimeout(() => {
  let folded = false;
  try { folded = localStorage.getItem(helpKey) === 'folded'; } catch (err) { /* no storage: shown */ }
  showHelp(!folded);
}));
