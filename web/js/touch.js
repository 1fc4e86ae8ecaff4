// SPDX-License-Identifier: MIT
// The on-screen keys (#touch-keys), for a touch screen without a keyboard
// and for a narrow window: a button for each key the screens need that a
// phone's keyboard lacks, and a text input that brings up the device's own
// keyboard for the letters, digits and minus. The input passes on what is
// typed into it as keys (every character the keyboard types on the screen,
// keys.js) and stays empty.
//
// A tap on a key keeps the focus where it was (its mousedown does not move
// it), so that the device's keyboard, once up, stays up between keys.

// The key code of one character typed, 0 for one the terminal gives no key.
function charKey(ch) {
  return printable(ch) ? ch.charCodeAt(0) : 0;
}

for (const b of document.querySelectorAll('#touch-keys button[data-key]')) {
  b.addEventListener('mousedown', (e) => e.preventDefault());
  b.addEventListener('click', () => typeKey(keyCodes[b.dataset.key]));
}

// The text input. A keyboard's key arrives as a keydown (a hardware
// keyboard, and many on-screen keyboards for Enter and Backspace): its
// character or key is passed on as on the screen and the input gets
// nothing; Tab and Shift+Tab leave the input, as in any form. An on-screen
// keyboard's text arrives as input events instead (its keydown is
// "Unidentified"): inserted text is passed on and the input emptied again;
// while the keyboard composes a word (its suggestions) the input holds it,
// and each change of it is passed on as the characters added and a
// Backspace for each one taken away, so that the screen follows every
// letter; the input is emptied when the word is done.
const typing = $('typing');
let composed = '';  // the text of the word being composed that was passed on

function passed(text) {
  return [...text].filter((ch) => charKey(ch)).length;
}

// The input now holds `text`: what changed since `composed` goes on as keys.
function follow(text) {
  let same = 0;
  while (same < composed.length && same < text.length && composed[same] === text[same]) ++same;
  for (let n = passed(composed.slice(same)); n > 0; --n) typeKey(keyCodes.Backspace);
  for (const ch of text.slice(same)) typeKey(charKey(ch));
  composed = text;
}

function empty() {
  typing.value = '';
  composed = '';
}

typing.addEventListener('keydown', (e) => {
  if (e.key === 'Unidentified' || e.keyCode === 229 || e.key === 'Tab') return;
  const code = keyOf(e);
  if (!code) return;
  e.preventDefault();
  typeKey(code);
});
typing.addEventListener('beforeinput', (e) => {
  // A Backspace of an on-screen keyboard in the empty input.
  if (!e.isComposing && e.inputType === 'deleteContentBackward' && typing.value === '') {
    e.preventDefault();
    typeKey(keyCodes.Backspace);
  }
});
typing.addEventListener('input', (e) => {
  follow(typing.value);
  if (!e.isComposing) empty();
});
typing.addEventListener('compositionend', () => {
  follow(typing.value);
  empty();
});
typing.addEventListener('blur', empty);
