// SPDX-License-Identifier: MIT
// The buttons: requests passed on to the editor as page events (export,
// import, compare; web/requests.cpp answers them); the screen keeps the keys.

let textIn = null;    // {name, bytes} for an import or a compare

function request(id, ev) {
  $(id).addEventListener('click', () => { post(ev()); screen.focus(); });
}

// A button that picks a file first; its name and bytes go with the event.
function withText(button, input, ev) {
  $(button).addEventListener('click', () => $(input).click());
  $(input).addEventListener('change', async (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (!f) return;
    textIn = { name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) };
    post(ev());
    screen.focus();
  });
}

request('export-json', () => pageEvent.exportJson);
request('export-csv', () => pageEvent.exportCsv);
withText('import', 'import-file', () => pageEvent.import);
withText('compare', 'compare-file', () => pageEvent.compare);

Object.assign(Module.page, {
  output(text) {
    $('output').textContent = text;
    $('output').hidden = text === '';
  },
  textIn: () => textIn,
});
