// SPDX-License-Identifier: MIT
// The buttons: requests passed on to the editor as page events (export,
// import, compare; patches.js adds the patches'), with the files they go
// with, picked by one picker. The editor hands the bytes END would save to rastdat's program
// (web/rastdat_requests.cpp), a second program of the page loaded when a
// button first needs it, with those files, the open file's name and apply's
// --force; the answer is downloaded, said, shown under the screen, or handed
// back to the editor as new data (an import, patches applied). The screen
// keeps the keys.

let inputs = [];        // the files of a request: [{name, bytes}]
let newData = null;     // the bytes a request made, until the editor takes them
let asking = 0;         // requests rastdat's program has not answered yet
let rastdatProgram = null;

// The bytes of a gzip stream, decompressed.
async function gunzip(bytes) {
  if (typeof DecompressionStream !== 'function') throw new Error('this browser cannot decompress it');
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// rastdat's program, compiled the first time a request needs it (from
// #rastdat-wasm, in the page: its wasm gzipped, as base64); one that failed
// to load is tried anew next time.
function rastdat() {
  if (!rastdatProgram) {
    rastdatProgram = Promise.resolve()
      .then(() => gunzip(fromBase64($('rastdat-wasm').textContent)))
      .then((wasm) => RastdatProgram({
        print: (text) => console.log(text),
        printErr: (text) => console.error(text),
        wasmBinary: wasm,
      }));
    rastdatProgram.catch(() => { rastdatProgram = null; });
  }
  return rastdatProgram;
}

// Copies `bytes` into the program's memory; the caller frees it (0 when
// memory ran out).
function put(m, bytes) {
  const p = m._malloc(Math.max(1, bytes.length));
  if (p) m.HEAPU8.set(bytes, p);
  return p;
}

function putText(m, text) {
  const n = m.lengthBytesUTF8(text) + 1;
  const p = m._malloc(n);
  if (p) m.stringToUTF8(text, p, n);
  return p;
}

// The answer's parts as rastdat_request lays them out (AnswerCells).
function answerOf(m, a) {
  const word = (i) => m.HEAPU32[(a >> 2) + i];
  const text = (i) => (word(i) ? m.UTF8ToString(word(i)) : null);
  const bytes = (i, n) => (word(i) ? m.HEAPU8.slice(word(i), word(i) + word(n)) : null);
  return { error: word(0) !== 0, say: text(1), output: text(2), downloadName: text(3), downloadType: text(4),
           download: bytes(5, 6), data: bytes(7, 8), offerAnyway: word(9) !== 0 };
}

// Asks rastdat's program to answer `request` over `data` with the files
// the page holds for it; its answer arrives in its own time.
async function askRastdat(request, force, data) {
  const files = inputs;
  const openName = Module.page.openName();
  let answered;   // the page event of new data, when there is some
  ++asking;
  holdEvents();
  try {
    let m;
    try {
      m = await rastdat();
    } catch (err) {
      say('The request cannot be answered: rastdat\'s part of the page did not load (' +
          (err && err.message ? err.message : String(err)) + ').', true);
      return;
    }
    const given = [putText(m, request), put(m, data), putText(m, openName)];
    const cells = m._malloc(Math.max(1, files.length) * 12);
    given.push(cells);
    for (const [i, f] of files.entries()) {
      const name = putText(m, f.name);
      const bytes = put(m, f.bytes);
      given.push(name, bytes);
      if (cells) m.HEAPU32.set([name, bytes, f.bytes.length], (cells >> 2) + 3 * i);
    }
    const a = given.every((p) => p)
      ? m._rastdat_request(given[0], given[1], data.length, given[2], force ? 1 : 0, cells, files.length) : 0;
    for (const p of given) if (p) m._free(p);
    if (!a) {
      say('The request cannot be answered: out of memory.', true);
      return;
    }
    const answer = answerOf(m, a);
    m._rastdat_free(a);
    if (request === 'apply') Module.page.offerApplyAnyway(answer.offerAnyway, files);
    if (answer.download) download(answer.downloadName, answer.downloadType, answer.download);
    if (answer.output !== null) Module.page.output(answer.output);
    if (answer.say) say(answer.say, answer.error);
    if (answer.data) {
      newData = answer.data;
      answered = pageEvent.newData;
    }
  } finally {
    --asking;
    releaseEvents(answered);
  }
}

function request(id, ev) {
  $(id).addEventListener('click', () => { post(ev()); screen.focus(); });
}

// The names and bytes of files picked or dropped, [{name, bytes}], or null
// when one cannot be read (said); until they are read the page is not
// idle, as while a request is answered.
async function readFiles(list) {
  ++asking;
  try {
    return await Promise.all([...list].map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
  } catch (err) {
    say((err.message || String(err)) + '.', true);
    return null;
  } finally {
    --asking;
  }
}

// A request with the files it goes with.
function requestWith(files, ev) {
  inputs = files;
  post(ev);
  screen.focus();
}

// A button that picks files first (the file input `input`), then hands
// them, read, to `then`.
function picking(button, input, then) {
  $(button).addEventListener('click', () => $(input).click());
  $(input).addEventListener('change', async (e) => {
    const list = [...e.target.files];
    e.target.value = '';
    if (!list.length) return;
    const files = await readFiles(list);
    if (files) then(files);
  });
}

request('export-json', () => pageEvent.exportJson);
request('export-csv', () => pageEvent.exportCsv);
picking('import', 'import-file', (files) => requestWith(files.slice(0, 1), pageEvent.import));
picking('compare', 'compare-file', (files) => requestWith(files.slice(0, 1), pageEvent.compare));

Object.assign(Module.page, {
  output(text) {
    $('output').textContent = text;
    $('output').hidden = text === '';
  },
  askRastdat,
  // The files picked last (the tests wait for them to change).
  inputs: () => inputs,
  newData: () => newData,
  takeNewData() {
    const b = newData;
    newData = null;
    return b;
  },
});
