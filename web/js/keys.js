// SPDX-License-Identifier: MIT
// Keys: keyboard events turned into the console's key codes as the terminal
// backend gives them, so that the screens see what they see in a terminal:
// every printable ASCII character, and the keys the editor names by their
// DOM names (web/key_names.h, handed over by introduce). Never with Ctrl,
// Alt or Meta, so that the browser's own shortcuts keep working; a paste
// types its text as keys.
//
// The screen takes keys while it has the focus (opening a file, and every
// button that asks the editor, give it the focus). Tab, Shift+Tab and
// Escape are the editor's there, so a key the terminal gives no code, and
// no screen sees, leaves the screen for the page's controls; Tab through
// them comes back to it. The line under the screen and the help say so.

const leaveKey = 'F12';
for (const k of document.querySelectorAll('.leave-key')) k.textContent = leaveKey;
screen.setAttribute('aria-describedby', ((screen.getAttribute('aria-describedby') || '') + ' leave-screen').trim());

function printable(key) {
  return key.length === 1 && key.charCodeAt(0) >= 32 && key.charCodeAt(0) <= 126;
}

function keyOf(e) {
  if (e.isComposing) return 0;
  // AltGr (Ctrl and Alt together on Windows) types a character of the
  // keyboard's layout, as in a terminal.
  const altGraph = typeof e.getModifierState === 'function' && e.getModifierState('AltGraph');
  if (printable(e.key) && altGraph) return e.key.charCodeAt(0);
  if (e.ctrlKey || e.altKey || e.metaKey) return 0;
  if (printable(e.key)) return e.key.charCodeAt(0);
  if (e.key === 'Tab') return e.shiftKey ? keyCodes.ShiftTab : keyCodes.Tab;
  if (e.key !== 'ShiftTab' && Object.prototype.hasOwnProperty.call(keyCodes, e.key)) return keyCodes[e.key];
  return 0;
}

// (A paste's target may be the element of the screen that holds the selection.)
function toScreen(e) {
  return current && screen.contains(e.target);
}

// A key code for the editor, as if typed on the keyboard (the page's own
// keys post theirs here too); nothing while no data is open.
function typeKey(code) {
  if (!current || !(code > 0)) return;
  times.key = performance.now();
  post(code);
}

// The first control of the page that the keyboard reaches, its focus shown
// (a key moved it, even when a click had put the focus on the screen).
function leaveScreen() {
  const controls = document.querySelectorAll('button, input, select, textarea, a[href], summary, [tabindex]');
  for (const el of controls) {
    if (el !== screen && el.tabIndex >= 0 && !el.disabled && el.getClientRects().length) {
      el.focus({ focusVisible: true });
      return;
    }
  }
}

document.addEventListener('keydown', (e) => {
  if (!toScreen(e)) return;
  if (e.key === leaveKey && !e.ctrlKey && !e.altKey && !e.metaKey) {
    e.preventDefault();
    leaveScreen();
    return;
  }
  const k = keyOf(e);
  if (!k) return;
  e.preventDefault();
  typeKey(k);
});

// As in a terminal: each line end is Enter.
document.addEventListener('paste', (e) => {
  if (!toScreen(e)) return;
  const text = (e.clipboardData && e.clipboardData.getData('text/plain')) || '';
  e.preventDefault();
  for (const ch of text.replace(/\r\n?/g, '\n')) {
    const c = ch.codePointAt(0);
    if (ch === '\n') typeKey(keyCodes.Enter);
    else if (c > 0 && c < 127) typeKey(c);
  }
});
