// SPDX-License-Identifier: MIT
// The screen: each frame the editor sends, shown in the <pre>, and the font
// size that fills the window with its 40x25 cells; the hooks of the page's
// tests and benchmarks.

// The largest font at which the 40x25 cells fit the stage (the screen's
// container), whole. The grid's size is in proportion to its font's, so one
// look at it gives the size; the glyphs' advance and the rows' height are
// rounded, so the screen then shrinks by quarter pixels until it fits.
function fit() {
  const stage = screen.parentElement;
  const width = stage.clientWidth, height = stage.clientHeight;
  const r = screen.getBoundingClientRect();
  if (!width || !height || !r.width || !r.height) return;
  let size = parseFloat(getComputedStyle(screen).fontSize);
  size = Math.max(1, Math.floor(size * Math.min(width / r.width, height / r.height) * 4) / 4);
  screen.style.fontSize = size + 'px';
  for (let n = 0; n < 64 && size > 1; ++n) {
    const now = screen.getBoundingClientRect();
    if (now.width <= width && now.height <= height) break;
    size -= 0.25;
    screen.style.fontSize = size + 'px';
  }
}
// Fitted again whenever the stage's size changes: the window, the offers of
// kept edits coming and going above it, the help, the output under it.
if (typeof ResizeObserver === 'function') new ResizeObserver(() => fit()).observe(screen.parentElement);
else window.addEventListener('resize', fit);

// The screen's 25 rows, each a span of its cells' spans, a line end between.
let rows = null;
function makeRows() {
  screen.textContent = '';
  rows = [];
  for (let y = 0; y < 25; ++y) {
    if (y) screen.append('\n');
    const row = document.createElement('span');
    row.className = 'row';
    screen.append(row);
    rows.push(row);
  }
}

Object.assign(Module.page, {
  showRow(y, html) {
    if (!rows) makeRows();
    rows[y].innerHTML = html;
  },
  // All 25 rows, a line end between them: the markup of makeRows's rows,
  // read in one step.
  showRows(html) {
    screen.innerHTML = '<span class="row">' + html.split('\n').join('</span>\n<span class="row">') + '</span>';
    rows = Array.from(screen.children);
  },
  frameShown() {
    void screen.offsetHeight;  // the layout of the frame, in the times
    times.frame = performance.now();
    if (!times.firstFrame) times.firstFrame = times.frame;
    window.rasteditFrames = (window.rasteditFrames || 0) + 1;
  },
});

// The same paths a user's picks take.
window.rastedit = {
  openBytes: (name, bytes) => open({ name, bytes: new Uint8Array(bytes), handle: null, folder: null, recovered: false }),
  openHandle,
  openFolder,
  fit,
  // The entry of kept edits of what is open.
  keptKey: () => (current ? current.key : null),
  // Whether the editor has taken every key and request and waits for more.
  // (rastdat's program answers in its own time: until it has, not idle.)
  idle: () => events.length === 0 && asking === 0 && (eventWaiter !== null || fileWaiter !== null),
  times,
};
// A blank 40x25 screen until the editor draws its first frame (at once,
// unless the browser cannot run it), fitted to the window now: a frame has
// the same cells, so the first one is laid out once, at the size it is
// shown (fitting the frame would lay its cells out at two sizes).
screen.textContent = Array(25).fill(' '.repeat(40)).join('\n');
fit();
