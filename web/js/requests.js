// SPDX-License-Identifier: MIT
// The buttons: requests passed on to the editor as page events (export,
// import, compare; web/requests.cpp answers them, and the files they go
// with); the screen keeps the keys.

let inputs = [];     // the files of a request: [{name, bytes}]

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
    inputs = [{ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) }];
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
  inputs: () => inputs,
});
