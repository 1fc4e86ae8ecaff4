// SPDX-License-Identifier: MIT
// Keys: keyboard events turned into the console's key codes, only those the
// editor knows and never with Ctrl, Alt or Meta, so that the browser's own
// shortcuts keep working; a paste types its text as keys.

function keyOf(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return 0;
  if (e.key === 'Tab') return e.shiftKey ? keyCodes.ShiftTab : keyCodes.Tab;
  if (e.key in keyCodes && e.key !== 'ShiftTab') return keyCodes[e.key];
  if (e.key.length === 1 && /[A-Za-z0-9-]/.test(e.key)) return e.key.charCodeAt(0);
  return 0;
}

function isControl(el) {
  return el && /^(INPUT|BUTTON|SELECT|TEXTAREA|A)$/.test(el.tagName);
}

document.addEventListener('keydown', (e) => {
  if (!current || isControl(e.target)) return;
  const k = keyOf(e);
  if (!k) return;
  e.preventDefault();
  times.key = performance.now();
  post(k);
});

// As in a terminal: each line end is Enter.
document.addEventListener('paste', (e) => {
  if (!current || isControl(e.target)) return;
  const text = (e.clipboardData && e.clipboardData.getData('text/plain')) || '';
  e.preventDefault();
  for (const ch of text.replace(/\r\n?/g, '\n')) {
    const c = ch.codePointAt(0);
    if (ch === '\n') post(keyCodes.Enter);
    else if (c > 0 && c < 127) post(c);
  }
});
