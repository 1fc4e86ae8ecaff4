// SPDX-License-Identifier: MIT
// What a screen reader hears: after each key, the editor's words for what
// changed (web/spoken.h), in the polite live region #spoken, never the 25
// lines again; the screen itself is a named application region, so that a
// screen reader hands it the keys.

const spoken = $('spoken');
// The words said last, newest last, for the page's tests (a few: nothing
// reads them otherwise).
const said = [];

Object.assign(Module.page, {
  speak(words) {
    spoken.textContent = words;
    said.push(words);
    if (said.length > 50) said.shift();
  },
});

// The words said since the last call, oldest first.
window.rastedit.said = () => said.splice(0);
