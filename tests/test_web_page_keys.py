#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every key as the terminal gives it, and the page by the keyboard alone, in
headless Chromium: keys are the DevTools protocol's key events
(Input.dispatchKeyEvent), as a keyboard sends them.

Each session is compared with session_probe --screens, which runs the screens
on the test backend over the key codes the terminal backend gives for the
same keys: the page's screen (its rows, each cell's colours, the cursor)
after every key is the probe's, the codes the editor takes are those, and
what END saves is the probe's save. The codes come from console/keycodes.h
itself, not from the page's table, so that a key the page names wrongly
shows.

Same command line as test_web_page.py. One file past 500 lines: the key
table, the random session and the keyboard-alone cases share the probe's
session runner and the key sender, and split apart each would need them.
"""
import os
import random
import re
import subprocess
import unittest

import test_web_page
import web_page_driver as driver
from web_page_driver import ARGS, probe_save

KEYCODES_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'console', 'keycodes.h')


def terminal_key_codes():
    """The key codes of console/keycodes.h by name (key_f as F1 to F10, the
    function keys the terminal backend decodes)."""
    with open(KEYCODES_H, encoding='utf-8') as f:
        text = f.read()
    codes = {}
    for name, expr in re.findall(r'constexpr int16_t (key_\w+) = ([^;]+);', text):
        if re.fullmatch(r'\d+', expr):
            codes[name] = int(expr)
        elif m := re.fullmatch(r'extended\((0x[0-9A-Fa-f]+)\)', expr):
            codes[name] = int(m.group(1), 16) << 8
        else:
            raise AssertionError(f'keycodes.h: {name} = {expr}: a form this test cannot read')
    m = re.search(r'constexpr int16_t key_f\(int n\) \{ return extended\((0x[0-9A-Fa-f]+) \+ n\); \}', text)
    if not m:
        raise AssertionError('keycodes.h: key_f is not in a form this test can read')
    codes['key_f'] = {n: (int(m.group(1), 16) + n) << 8 for n in range(1, 11)}
    declared = set(re.findall(r'constexpr int16_t (key_\w+)\b', text))
    if declared != set(codes):
        raise AssertionError(f'keycodes.h: cannot read {sorted(declared - set(codes))}')
    return codes


# How a keyboard sends each key code of console/keycodes.h, as the page gets
# it: a DOM key name, with Shift+, Ctrl+, Alt+ or Meta+ before it for a
# modifier held. key_redraw is Ctrl-L, which the terminal backend takes
# itself (the screens never see it) and the page leaves to the browser.
KEYBOARD = {
    'key_backspace': 'Backspace', 'key_tab': 'Tab', 'key_redraw': 'Ctrl+l', 'key_enter': 'Enter',
    'key_esc': 'Escape', 'key_minus': '-', 'key_shift_tab': 'Shift+Tab', 'key_home': 'Home', 'key_up': 'ArrowUp',
    'key_pgup': 'PageUp', 'key_left': 'ArrowLeft', 'key_right': 'ArrowRight', 'key_end': 'End',
    'key_down': 'ArrowDown', 'key_pgdn': 'PageDown', 'key_insert': 'Insert', 'key_delete': 'Delete',
    'key_f': {n: f'F{n}' for n in range(1, 11)},
}
# Keys with Shift whose code is the key's own, as in a terminal, which
# drops the modifier (Shift+Tab aside).
SHIFTED = ['Shift+ArrowDown', 'Shift+PageUp', 'Shift+Home', 'Shift+Delete', 'Shift+F3', 'Shift+Enter',
           'Shift+Backspace', 'Shift+Escape']
# Keys the terminal gives no code: F11 and up, keys that send nothing on
# their own, characters beyond ASCII. And keys typed with Ctrl, Alt or Meta,
# which are the browser's (none of these is one that leaves or closes the
# page): the page gives them no code either.
NO_KEY = ['F11', 'Clear', 'Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock', 'Pause', 'PrintScreen',
          'ContextMenu', 'Dead', 'Unidentified', 'é', '€', 'ß',
          'Ctrl+a', 'Ctrl+c', 'Ctrl+z', 'Ctrl+Enter', 'Ctrl+ArrowDown', 'Ctrl+Backspace', 'Ctrl+Home', 'Ctrl+F1',
          'Alt+a', 'Alt+z', 'Alt+5', 'Alt+-', 'Alt+Enter', 'Alt+ArrowDown', 'Alt+Tab', 'Meta+a', 'Meta+Tab',
          'Ctrl+Alt+x']

# Windows virtual key codes and DOM codes of the keys above that are not
# characters (a character's are derived from it).
NAMED = {
    'Backspace': (8, 'Backspace'), 'Tab': (9, 'Tab'), 'Enter': (13, 'Enter'), 'Shift': (16, 'ShiftLeft'),
    'Control': (17, 'ControlLeft'), 'Alt': (18, 'AltLeft'), 'Pause': (19, 'Pause'), 'CapsLock': (20, 'CapsLock'),
    'Escape': (27, 'Escape'), 'PageUp': (33, 'PageUp'), 'PageDown': (34, 'PageDown'), 'End': (35, 'End'),
    'Home': (36, 'Home'), 'ArrowLeft': (37, 'ArrowLeft'), 'ArrowUp': (38, 'ArrowUp'),
    'ArrowRight': (39, 'ArrowRight'), 'ArrowDown': (40, 'ArrowDown'), 'PrintScreen': (44, 'PrintScreen'),
    'Insert': (45, 'Insert'), 'Delete': (46, 'Delete'), 'Meta': (91, 'MetaLeft'), 'ContextMenu': (93, 'ContextMenu'),
    'NumLock': (144, 'NumLock'), 'ScrollLock': (145, 'ScrollLock'), 'Dead': (222, 'Quote'),
    'Unidentified': (0, ''), 'Clear': (12, 'Numpad5'),
    **{f'F{n}': (111 + n, f'F{n}') for n in range(1, 13)},
}
MODIFIER_BITS = {'Alt': 1, 'Ctrl': 2, 'Meta': 4, 'Shift': 8}
CHARACTER_CODES = {' ': 'Space', '-': 'Minus', '=': 'Equal', ',': 'Comma', '.': 'Period', '/': 'Slash',
                   ';': 'Semicolon', "'": 'Quote', '[': 'BracketLeft', ']': 'BracketRight', '\\': 'Backslash',
                   '`': 'Backquote'}


def split_modifiers(key):
    mods = 0
    while True:
        head, plus, rest = key.partition('+')
        if plus and rest and head in MODIFIER_BITS:
            mods |= MODIFIER_BITS[head]
            key = rest
        else:
            return mods, key


def key_events(key):
    """The DevTools protocol's events of one key press: its down and its up."""
    mods, name = split_modifiers(key)
    if name in NAMED:
        vk, code = NAMED[name]
        down = {'type': 'rawKeyDown', 'key': name, 'code': code, 'windowsVirtualKeyCode': vk}
        if name == 'Enter' and not mods & ~MODIFIER_BITS['Shift']:
            down.update(type='keyDown', text='\r', unmodifiedText='\r')
    else:
        letter, digit = name.isascii() and name.isalpha(), name.isascii() and name.isdigit()
        vk = ord(name.upper()) if letter or digit or name == ' ' else 0
        code = f'Key{name.upper()}' if letter else f'Digit{name}' if digit else CHARACTER_CODES.get(name, '')
        down = {'type': 'keyDown', 'key': name, 'code': code, 'windowsVirtualKeyCode': vk}
        if not mods & (MODIFIER_BITS['Ctrl'] | MODIFIER_BITS['Alt'] | MODIFIER_BITS['Meta']):
            down.update(text=name, unmodifiedText=name)
    down['modifiers'] = mods
    return [down, {k: v for k, v in down.items() if k not in ('text', 'unmodifiedText')} | {'type': 'keyUp'}]


def the_table():
    """(key, its code for the screens or None) for every key code of
    console/keycodes.h, every printable character, the keys of SHIFTED and
    every key of NO_KEY."""
    codes = terminal_key_codes()
    if set(codes) != set(KEYBOARD):
        raise AssertionError(f'keycodes.h and KEYBOARD differ: {sorted(set(codes) ^ set(KEYBOARD))}')
    rows = []
    for name, key in KEYBOARD.items():
        if name == 'key_redraw':
            rows.append((key, None))
        elif isinstance(key, dict):
            rows += [(key[n], codes[name][n]) for n in key]
        else:
            rows.append((key, codes[name]))
    rows += [(chr(c), c) for c in range(32, 127)]
    code = dict(rows)
    rows += [(k, code[k[len('Shift+'):]]) for k in SHIFTED]
    rows += [(k, None) for k in NO_KEY]
    return rows


def codes_of(keys):
    """The codes the screens get for keys of the table."""
    code = dict(the_table())
    return [code[k] for k in keys]


# The page's screen as session_probe prints one: 25 rows of glyphs, 25 rows
# of three hex digits a cell (text colour, background, blink), the cursor.
SNAPSHOT = '''
    const rows = [], pens = [];
    let cursor = 'hidden';
    const hex = (n) => Number(n).toString(16);
    document.querySelectorAll('#screen .row').forEach((row, y) => {
      let text = '', pen = '';
      for (const span of row.children) {
        const c = span.className, fg = /\\bf(\\d+)/.exec(c), bg = /\\bb(\\d+)/.exec(c);
        for (const ch of span.textContent) {
          if (/\\bcur\\b/.test(c)) cursor = (Array.from(text).length + 1) + ' ' + (y + 1);
          text += ch;
          pen += hex(fg ? fg[1] : 0) + hex(bg ? bg[1] : 0) + (/\\bblink\\b/.test(c) ? '1' : '0');
        }
      }
      rows.push(text);
      pens.push(pen);
    });
    return {rows, pens, cursor, taken: window.taken.splice(0)};
'''

# Waits, with a limit only a hung page reaches (the script timeout), until
# the page has had the keydowns sent (arguments[0]) and the editor has taken
# every key and waits for more; then the snapshot.
SNAPSHOT_WHEN_IDLE = '''
    const sent = arguments[0], done = arguments[arguments.length - 1];
    const snapshot = () => {''' + SNAPSHOT + '''};
    (function poll() {
      if (window.keydowns >= sent && window.rastedit.idle()) done(snapshot());
      else setTimeout(poll, 2);
    })();
'''

# The codes the editor takes, in window.taken (page events, below 0, left out),
# and the keydown events the page has had, in window.keydowns.
TAKE_NOTE = '''
    if (!window.taken) {
      window.taken = [];
      window.keydowns = 0;
      window.addEventListener('keydown', () => ++window.keydowns, true);
      const next = Module.page.nextEvent;
      Module.page.nextEvent = function () {
        return next.call(this).then((e) => { if (e > 0) window.taken.push(e); return e; });
      };
    }
'''


def probe_screens(fixture, codes):
    """session_probe --screens over the key codes: its screens and, for each
    END, after how many screens and the bytes saved."""
    out = subprocess.run([ARGS.probe, '--screens', fixture] + [f'#{c}' for c in codes], capture_output=True,
                         text=True, check=True).stdout.split('\n')
    screens, saves, i = [], [], 0
    while i < len(out) and out[i]:
        if out[i].startswith('saved '):
            saves.append((len(screens), bytes.fromhex(out[i][len('saved '):])))
            i += 1
            continue
        assert out[i] == 'screen', out[i]
        screens.append({'rows': out[i + 1:i + 26], 'pens': out[i + 26:i + 51], 'cursor': out[i + 51]})
        i += 52
    return screens, saves


def differences(page, probe):
    """What differs between the page's screen and the probe's, in words."""
    out = []
    for what in ('rows', 'pens'):
        for y, (a, b) in enumerate(zip(page[what], probe[what])):
            if a != b:
                out.append(f'{what} {y + 1}: page {a!r}, terminal {b!r}')
    if page['cursor'] != probe['cursor']:
        out.append(f'cursor: page {page["cursor"]}, terminal {probe["cursor"]}')
    return out


class KeySession(driver.PageSession):
    """What both classes of cases do: keys as the protocol's events, the
    page's screen once it waits for a key, a session against the probe's."""

    def setUp(self):
        self.start_with_nothing_kept()
        self.d.set_script_timeout(120)
        self.d.execute_script(TAKE_NOTE)
        self.sent = 0  # keydowns

    def key(self, key):
        for e in key_events(key):
            self.d.execute_cdp_cmd('Input.dispatchKeyEvent', e)
        self.sent += 1

    def snapshot(self):
        return self.d.execute_async_script(SNAPSHOT_WHEN_IDLE, self.sent)

    def start(self, fixture='demo'):
        """The fixture opened anew, the screen focused; its first screen.
        The edits kept of the sessions before are dropped first, so that
        hundreds of sessions do not pile up hundreds of offers."""
        with open(self.fixtures[fixture], 'rb') as f:
            data = list(f.read())
        self.assertEqual(self.d.execute_async_script('''
            const [data, done] = arguments;
            Module.page.transact('edits', 'readwrite', (t) => { t.objectStore('edits').clear(); }).then(() => {
              window.rastedit.openBytes('RAST.DAT', data);
              document.getElementById('screen').focus();
              done('open');
            }, (err) => done(String(err)));''', data), 'open')
        return self.snapshot()

    def run_session(self, what, fixture, keys, codes):
        """Types keys (codes[i]: the code key i gives the screens, or None)
        and compares the page with the probe after every key; the saves."""
        screens, saves = probe_screens(self.fixtures[fixture], [c for c in codes if c is not None])
        first = self.start(fixture)
        self.assertEqual(differences(first, screens[0]), [], f'{what}: the first screen')
        at, saved = 0, []
        for i, (key, code) in enumerate(zip(keys, codes)):
            self.key(key)
            got = self.snapshot()
            trace = f'{what}: after {keys[:i + 1]}'
            self.assertEqual(got['taken'], [] if code is None else [code], f'{trace}: the codes taken')
            if code is not None:
                at += 1
            self.assertEqual(differences(got, screens[at]), [], trace)
            while len(saved) < len(saves) and saves[len(saved)][0] == at:
                saved.append(self.downloaded('RAST.DAT'))
                self.assertEqual(saved[-1], saves[len(saved) - 1][1], f'{trace}: what END saved')
        self.assertEqual(len(saved), len(saves))
        self.assertEqual(os.listdir(self.downloads), [], f'{what}: a save the test backend did not make')
        return saves


class Keys(KeySession):
    """Every key against the terminal's: a table, and a random session."""

    def test_every_key_gives_the_screens_the_terminals_code(self):
        # Each key typed where any key shows (a number being typed: a key
        # ends it, the field shows the value as stored), and where the
        # moving keys show (the selection screen, a name being typed).
        contexts = [('a number being typed', ['Enter', 'Tab', '-']),
                    ('the selection screen', []),
                    ('a name being typed', ['Enter', 'z'])]
        table = the_table()
        self.assertGreater(len(table), 95 + 25)
        for what, before in contexts:
            for key, code in table:
                with self.subTest(context=what, key=key):
                    self.run_session(f'{key!r} in {what}', 'demo', before + [key], codes_of(before) + [code])

    def test_a_key_the_editor_has_no_use_for_ends_a_number(self):
        # (keys, the figure's row, what it reads before the last key and after it)
        for keys, y, before, after in [
                (['Enter', 'Tab', '-', ' '], 4, ' PROGRAM COST -', ' PROGRAM COST 0'),
                # 767 in a one-byte figure is stored as -1.
                (['Enter', 'Tab', 'Tab', '=', '7', '6', '7', 'Enter', '{'], 6, ' UNIT COST    767',
                 ' UNIT COST    -1')]:
            with self.subTest(keys=keys):
                self.run_session(' '.join(keys), 'demo', keys[:-1], codes_of(keys[:-1]))
                self.assertEqual(self.snapshot()['rows'][y - 1].rstrip(), before)
                self.key(keys[-1])
                self.assertEqual(self.snapshot()['rows'][y - 1].rstrip(), after)

    def test_the_browser_keeps_its_keys_and_altgr_types(self):
        # (what, the keydown's fields, the code taken or None, whether the
        # browser's own action stays). AltGr is Ctrl and Alt on Windows: its
        # characters are typed text. A key the editor takes is the editor's
        # alone; the others are left to the browser.
        rows = [('AltGr and @', {'key': '@', 'ctrlKey': True, 'altKey': True, 'modifierAltGraph': True}, ord('@'),
                 False),
                ('Ctrl, Alt and @ without AltGr', {'key': '@', 'ctrlKey': True, 'altKey': True}, None, True),
                ('Ctrl+A', {'key': 'a', 'ctrlKey': True}, None, True),
                ('Alt+D', {'key': 'd', 'altKey': True}, None, True),
                ('Meta+C', {'key': 'c', 'metaKey': True}, None, True),
                ('Ctrl+Tab', {'key': 'Tab', 'ctrlKey': True}, None, True),
                ('F11', {'key': 'F11'}, None, True),
                ('a letter being composed', {'key': 'a', 'isComposing': True}, None, True),
                ('Tab', {'key': 'Tab'}, codes_of(['Tab'])[0], False),
                ('F5', {'key': 'F5'}, codes_of(['F5'])[0], False),
                ('space', {'key': ' '}, ord(' '), False)]
        self.start()
        for what, fields, code, kept in rows:
            with self.subTest(what):
                not_prevented = self.d.execute_script('''
                    return document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown',
                      Object.assign({bubbles: true, cancelable: true}, arguments[0])));''', fields)
                self.sent += 1
                self.assertEqual(self.snapshot()['taken'], [] if code is None else [code])
                self.assertEqual(not_prevented, kept)

    def on_to_end(self, fixture, keys, saves):
        """Adds to keys the way to END from where they leave the editor, as
        the test backend shows it, unless they have made more than `saves`
        saves: Tab until END has the focus (black), then Enter; Enter where
        Tab changes nothing (a name or a number being typed)."""
        tab, enter = [('Tab', *codes_of(['Tab'])), ('Enter', *codes_of(['Enter']))]
        for _ in range(100):
            screens, made = probe_screens(self.fixtures[fixture], [c for _, c in keys if c])
            if len(made) > saves:
                return
            s = screens[-1]
            y = max(i for i, r in enumerate(s['rows']) if r.strip() == 'END')
            x = s['rows'][y].index('END')
            if s['pens'][y][3 * x + 1] == '0' or (keys[-1] == tab and s == screens[-2]):
                keys.append(enter)
            else:
                keys.append(tab)
        self.fail(f'no way to END after {keys}')

    def test_a_random_session_of_keys_is_the_terminals(self):
        seed = int(os.environ.get('RASTEDIT_KEYS_SEED') or random.SystemRandom().randrange(1 << 32))
        print(f'\nthe random key session\'s seed: {seed} (RASTEDIT_KEYS_SEED={seed} runs it again)', flush=True)
        rng = random.Random(seed)
        fixture = rng.choice(['demo', 'boosters', 'trailing'])
        # Keys from the whole table, and more often the keys that move and
        # edit; each 60 keys are followed by the way to END from where they
        # leave the editor, unless they have reached it.
        table = the_table()
        moving = [row for row in table if row[0] in ('Tab', 'Shift+Tab', 'Enter', 'ArrowUp', 'ArrowDown',
                                                     'PageUp', 'PageDown', 'Backspace', '-')]
        typing = [row for row in table if len(row[0]) == 1 and row[0].isascii() and row[0].isalnum()]
        keys = []
        while len(keys) < 300:
            before = len(probe_screens(self.fixtures[fixture], [c for _, c in keys if c])[1])
            keys += [rng.choice(rng.choice([table, moving, typing])) for _ in range(60)]
            self.on_to_end(fixture, keys, before)
        saves = self.run_session(f'seed {seed}', fixture, [k for k, _ in keys], [c for _, c in keys])
        print(f'{len(keys)} keys, {len(saves)} saves at END', flush=True)


# Where the keyboard is: the focused element's id (or tag), and whether its
# focus shows (:focus-visible, with an outline).
FOCUS = '''
    const el = document.activeElement, cs = getComputedStyle(el);
    return [el.id || el.tagName, el.matches(':focus-visible') && cs.outlineStyle !== 'none' &&
            parseFloat(cs.outlineWidth) > 0];
'''
# The controls a keyboard must reach: every one enabled and shown, the screen too.
CONTROLS = '''
    return Array.from(document.querySelectorAll('button, input, select, textarea, a[href], summary, [tabindex]'))
      .filter((el) => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length).map((el) => el.id);
'''


class KeyboardAlone(KeySession):
    """The page with no pointer: Tab reaches every control, each with its
    focus shown; F12 leaves the screen, which Tab comes back to."""

    def focus(self):
        return self.d.execute_script(FOCUS)

    def tab_to(self, target, key='Tab'):
        """Tab until `target` has the focus; what had it on the way, each
        with its focus shown. (Past the page's last control the focus
        leaves the page, for the browser's own controls: here, with none,
        it is on the body, and the next Tab comes back.)"""
        passed = []
        for _ in range(40):
            self.key(key)
            at, shown = self.focus()
            if at == 'BODY':
                continue
            self.assertTrue(shown, f'the focus on {at} does not show')
            passed.append(at)
            if at == target:
                return passed
        self.fail(f'Tab does not reach {target}: {passed}')

    def pick_by_key(self, key, input_id, path):
        """Presses key, which must open the browser's file picker, and
        answers it with path for the file input input_id."""
        self.d.get_log('performance')
        self.key(key)
        self.wait('the picker', lambda: any('"Page.fileChooserOpened"' in e['message']
                                            for e in self.d.get_log('performance')))
        root = self.d.execute_cdp_cmd('DOM.getDocument', {})['root']['nodeId']
        node = self.d.execute_cdp_cmd('DOM.querySelector', {'nodeId': root, 'selector': '#' + input_id})['nodeId']
        self.d.execute_cdp_cmd('DOM.setFileInputFiles', {'nodeId': node, 'files': [path]})

    def test_open_export_compare_and_edit_again_with_keys_only(self):
        edit = ['Enter', 'z', 'o', 'Enter']
        to_end = ['ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']
        saved = probe_save(ARGS.demo, edit + to_end, os.path.join(self.tmp, 'edited.DAT'))
        export = subprocess.run([ARGS.rastdat, 'export', os.path.join(self.tmp, 'edited.DAT')], capture_output=True,
                                check=True).stdout
        note = self.d.execute_script('''
            const n = document.getElementById('leave-screen').getBoundingClientRect();
            const s = document.getElementById('screen').getBoundingClientRect();
            return [document.getElementById('leave-screen').textContent, n.top >= s.bottom - 1 && n.height > 0];''')
        self.assertIn('F12 leaves the screen', note[0])
        self.assertTrue(note[1], 'the line that says how to leave the screen is not under it')

        # The file input, by Tab, and the browser's picker, by Space.
        self.d.execute_cdp_cmd('Page.setInterceptFileChooserDialog', {'enabled': True})
        self.addCleanup(self.d.execute_cdp_cmd, 'Page.setInterceptFileChooserDialog', {'enabled': False})
        self.tab_to('file')
        self.pick_by_key(' ', 'file', ARGS.demo)
        self.wait('the file to open', lambda: 'Opened RAST.DAT' in self.status())
        self.wait_idle()
        self.assertEqual(self.focus(), ['screen', True])

        for k in edit:
            self.key(k)
        screens, _ = probe_screens(ARGS.demo, codes_of(edit))
        self.assertEqual(differences(self.snapshot(), screens[-1]), [])

        # Out of the screen to the page's first control, on through the
        # buttons to Export JSON.
        controls = self.d.execute_script(CONTROLS)
        self.key('F12')
        self.assertEqual(self.focus(), [controls[0], True])
        passed = [controls[0]] + self.tab_to('export-json')
        self.key('Enter')
        self.assertEqual(self.downloaded('RAST.json'), export)
        # And Compare, whose button opens the picker of its hidden input.
        self.key('F12')
        passed += self.tab_to('compare')
        self.pick_by_key('Enter', 'compare-file', ARGS.demo)
        output = self.wait('the comparison', lambda: self.d.execute_script(
            'const o = document.getElementById("output"); return !o.hidden && o.textContent;'))
        self.assertEqual(output.encode(), subprocess.run([ARGS.rastdat, 'diff', os.path.join(self.tmp, 'edited.DAT'),
                                                          ARGS.demo], capture_output=True).stdout)
        self.wait_idle()
        controls = self.d.execute_script(CONTROLS)
        self.assertIn('output', controls)  # scrolled by the keyboard too

        # Out again, and Tab through every control back into the screen:
        # those before it, and (Shift+Tab from the first, round the end of
        # the page) those after it.
        for key in ('Tab', 'Shift+Tab'):
            self.key('F12')
            passed += self.tab_to('screen', key)
        self.assertEqual(sorted(set(passed)), sorted(controls))
        self.assertEqual(self.snapshot()['taken'], [])
        for k in to_end:
            self.key('Shift+Tab' if k == 'ShiftTab' else k)
        self.wait('the save', lambda: 'Saved: downloaded as RAST.DAT' in self.status())
        self.assertEqual(self.downloaded('RAST.DAT'), saved)


class BrowsersOwnKeys(driver.PageSession):
    """The same through the browser's own key events (WebDriver's actions),
    in Chromium and in Firefox ESR (--browser firefox)."""

    def focused(self):
        # (Headless Firefox's window never has the focus, so no element of
        # it matches :focus: KeyboardAlone sees the focus shown, in Chromium.)
        return self.d.execute_script(FOCUS)[0]

    def rows_after(self, keys):
        return subprocess.run([ARGS.probe, '--rows', ARGS.demo] + keys, capture_output=True, text=True,
                              check=True).stdout.split('\n')[:25]

    @driver.in_firefox_too
    def test_a_key_the_editor_has_no_use_for_and_the_way_out(self):
        self.load()
        self.open_fixture('demo')
        keys = ['Enter', 'Tab', '-', ' ', 'F1', 'Escape', 'Home']
        self.type_keys(keys)
        self.assertEqual(self.rows(), self.rows_after(keys))
        self.assertEqual(self.rows()[3].rstrip(), ' PROGRAM COST 0')
        # F12 to the page's first control, its focus shown; Tab on to the
        # next, whose key is not the editor's; Tab round to the screen.
        self.d.press(driver.Keys.F12)
        controls = self.d.execute_script(CONTROLS)
        self.assertEqual(self.focused(), controls[0])
        self.d.press(driver.Keys.TAB)
        self.assertEqual(self.focused(), controls[1])
        self.d.press('7')
        for _ in controls[2:]:
            if self.focused() == 'screen':
                break
            self.d.press(driver.Keys.TAB)
        self.assertEqual(self.focused(), 'screen')
        self.d.press('5')
        self.wait_idle()
        self.assertEqual(self.rows(), self.rows_after(keys + ['5']))


BrowsersOwnKeysInFirefox = driver.in_firefox(BrowsersOwnKeys)


def load_tests(loader, tests, pattern):
    return unittest.TestSuite(driver.cases_of_the_browser(tests))


if __name__ == '__main__':
    test_web_page.main()
