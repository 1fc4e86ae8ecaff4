#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web page (build/web/rastedit.html) in headless Chromium, through
Debian's python3-selenium and chromium-driver, and its cases marked
in_firefox_too in headless Firefox ESR, through its own remote agent
(--browser firefox).

Each key session is typed into the page as real key events and compared with
session_probe, which runs the same keys through the screens on the test
backend: the bytes END saves must be the same. Exports are compared with
rastdat's. The page is opened as a file:// URL and must make no request
beyond it.

Past 500 lines on purpose: every case that needs one tab of the page is here,
in one class, so that one browser serves them all and the Firefox run picks
its cases from the same list (a browser's start costs more than most cases).
The kept edits across tabs and large files are in test_web_page_kept.py.
"""
import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading
import unittest

import web_page_driver as driver
from web_page_driver import ARGS, png_pixels, probe_save

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'web'))
import assemble  # noqa: E402 (web/assemble.py, which puts the page together)

# Key sessions: (what, fixture, keys). A key "~K" goes to the page only: the
# page must let it pass without typing it (so the probe never sees it). A key
# "paste:TEXT" is a paste of TEXT into the page; the probe gets its
# characters as keys (a line end as Enter). Every session ends at END.
SESSIONS = [
    ('END at once', 'demo', ['Tab', 'Tab', 'Enter']),
    ('a new name for the first American record', 'demo',
     ['Enter', 'k', 'o', 'r', 'v', 'i', 'n', 'Enter', 'ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']),
    ('a number on a Soviet record, Shift-Tab and the keypad Enter', 'demo',
     ['Tab', 'ArrowDown', 'ArrowDown', 'Enter', 'ArrowDown', '1', '2', '3', 'KpEnter', 'ShiftTab', 'ShiftTab',
      'Enter', 'Tab', 'KpEnter']),
    ('minus, Backspace, PageDown and the arrows', 'demo',
     ['PageDown', 'ArrowDown', 'Enter', 'Tab', 'Tab', '-', '4', '5', 'Backspace', '7', 'Enter', 'ArrowUp',
      'ArrowUp', 'ArrowUp', 'Enter', 'PageUp', 'ArrowLeft', 'ArrowRight', 'Tab', 'Tab', 'Enter']),
    ('keys the editor has no use for change nothing, Ctrl and a key is the browser\'s', 'demo',
     ['Enter', 'F1', 'Home', 'Escape', 'Delete', 'Insert', 'End', '!', ' ', '.', 'z', '~Ctrl+a', 'u',
      'Enter', 'ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']),
    ('a paste types its text', 'demo', ['Enter', 'paste:Zora\n', 'ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']),
    ('a file with both repairs, edited', 'boosters', ['Enter', 'ArrowDown', '9', 'Enter', 'ShiftTab',
                                                     'ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']),
    ('a file with bytes after its trailer', 'trailing', ['Tab', 'Enter', 'q', 'Enter', 'ShiftTab', 'Enter',
                                                        'Tab', 'Enter']),
    ('long name-length bytes', 'longname', ['Tab', 'Tab', 'Enter']),
    ('a name of markup and control bytes', 'glyphs', ['Tab', 'Tab', 'Enter']),
]

# Edits left unsaved in two files of the same name, opened one after the
# other: (fixture, the edit, the keys from there to END).
KEPT = [
    ('demo', ['Enter', 'z', 'o', 'r', 'a', 'Enter'], ['ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']),
    ('trailing', ['Tab', 'Enter', 'q', 'Enter'], ['ShiftTab', 'Enter', 'Tab', 'Enter']),
]
END_AT_ONCE = driver.END_AT_ONCE

# A session that changes the first Soviet record's first figure, then saves.
EDIT_A_FIGURE = ['Tab', 'Enter', 'ArrowDown', '6', '6', 'Enter', 'ShiftTab', 'ShiftTab', 'Enter', 'Tab', 'Enter']


class Page(driver.PageSession):

    @driver.in_firefox_too
    def test_first_screen_rows_are_the_editors(self):
        self.load()
        for fixture in ('demo', 'glyphs', 'longname', 'boosters'):
            with self.subTest(fixture):
                self.open_fixture(fixture)
                rows = subprocess.run([ARGS.probe, '--rows', self.fixtures[fixture]], capture_output=True,
                                      text=True, check=True).stdout.split('\n')[:25]
                got = self.rows()
                self.assertEqual(len(got), 25)
                self.assertTrue(all(len(r) == 40 for r in got), got)
                self.assertEqual(got, rows)
                self.assertIn('AMERICAN', got[4])
                if fixture == 'glyphs':
                    # The name's bytes as glyphs, none of them markup or a control code.
                    self.assertEqual(got[5][5:18], '<i>&lt;☺•←⌂│■')
                    self.assertEqual(self.d.execute_script(
                        'return document.querySelectorAll("#screen *:not(span)").length'), 0)

    def test_the_start_screen_is_up_when_the_page_has_loaded(self):
        # What a browser's --screenshot shows (it is taken at the load event):
        # the editor's start screen, not a blank one.
        script = self.d.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': '''
            window.addEventListener('load', () => {
              const s = document.getElementById('screen');
              window.atLoad = {rows: s.innerText, frames: window.rasteditFrames || 0,
                               classes: Array.from(s.querySelectorAll('span'), (e) => e.className).join(' ')};
            });'''})
        self.addCleanup(self.d.execute_cdp_cmd, 'Page.removeScriptToEvaluateOnNewDocument',
                        {'identifier': script['identifier']})
        self.load()
        at_load = self.d.execute_script('return window.atLoad')
        self.assertEqual(at_load['frames'], 1)
        rows = at_load['rows'].split('\n')
        self.assertEqual(len(rows), 25)
        self.assertEqual(rows[1].strip(), 'OPEN RAST.DAT, OR DROP IT HERE')
        self.assertIn('b6', at_load['classes'].split())  # the brown screen

    def test_what_is_past_ascii_in_the_page_reads_as_written(self):
        # The page is ASCII alone, its encoding declared where HTML asks:
        # assemble.py writes every other character as an escape of where it
        # stands. Each kind of place, put together the same way, reads back
        # as written: markup, an attribute, a style sheet, a script's string
        # and regular expression, with a character past U+FFFF among them.
        with open(ARGS.page, 'rb') as f:
            page = f.read()
        self.assertTrue(page.isascii())
        self.assertIn(b'<meta charset="utf-8">', page[:1024])
        text = 'Open RAST.DAT\u2026 \u00c7\u00fc \u2591\u2592\u2593\u2502 \U0001f600'
        doc = assemble.ascii_only(
            '<!DOCTYPE html><html><head><meta charset="utf-8"><title>T</title>'
            f'<style>#b::after {{ content: "{text}"; }}</style></head>'
            f'<body><p id="a" title="{text}">{text}</p><div id="b"></div><!-- {text} -->'
            f'<script>window.got = ["{text}", /^{text}$/.test(document.getElementById("a").title)];</script>'
            '</body></html>')
        self.assertTrue(doc.isascii())
        path = os.path.join(self.tmp, 'past-ascii.html')
        with open(path, 'w', encoding='ascii') as f:
            f.write(doc)
        self.d.get('file://' + path)
        got = self.d.execute_script(
            'const a = document.getElementById("a");'
            'return [a.textContent, a.title, getComputedStyle(document.getElementById("b"), "::after").content,'
            '        ...window.got];')
        self.assertEqual(got, [text, text, f'"{text}"', text, True])

    def test_a_file_that_cannot_be_loaded_gets_the_editors_message(self):
        first_line = 'FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY '
        # (what, the script that opens it, what follows the editor's message)
        cases = [
            ('a file that cannot be read',
             'window.rastedit.openHandle({name: "RAST.DAT", getFile: () => Promise.reject(new Error("gone"))})',
             'RAST.DAT: gone'),
            ('a folder without RAST.DAT',
             'window.rastedit.openFolder({name: "game", getFileHandle: () => Promise.reject('
             'new DOMException("no such file", "NotFoundError"))})',
             'game/RAST.DAT: no such file'),
            # Past the largest file the page opens (512 MiB): refused by its
            # size before a byte is read (reading this one fails), or by its
            # length when the size is not known before.
            ('a file past the largest the page opens',
             'window.rastedit.openHandle({name: "HUGE.DAT", getFile: async () => ({name: "HUGE.DAT", '
             'size: 536870913, arrayBuffer: () => Promise.reject(new Error("read"))})})',
             'HUGE.DAT: larger than the 512 MiB that the page opens'),
            ('a file past it, its size known once read',
             'window.rastedit.openHandle({name: "HUGER.DAT", getFile: async () => ({name: "HUGER.DAT", '
             'arrayBuffer: async () => new ArrayBuffer(536870913)})})',
             'HUGER.DAT: larger than the 512 MiB that the page opens'),
            # A file of the disk through the file input (sparse: no byte of it is written).
            ('a file past it picked', 'pick:' + self.sparse_file('SPARSE.DAT', 536870913),
             'SPARSE.DAT: larger than the 512 MiB that the page opens'),
        ]
        for what, script, why in cases:
            for with_data in (False, True):
                with self.subTest(what, with_data_open=with_data):
                    self.load()
                    if with_data:
                        self.open_fixture('demo')
                    if script.startswith('pick:'):
                        self.d.find_element('id', 'file').send_keys(script[len('pick:'):])
                    else:
                        self.d.execute_script(script)
                    self.wait('the message', lambda: self.status().startswith(first_line))
                    self.wait_idle()
                    self.assertEqual(self.status(), first_line + '\n' + why)
                    self.assertIn('error', self.d.find_element('id', 'status').get_attribute('class'))
                    # The page goes on: what was open stays open, or the
                    # start screen waits for a file, which then opens.
                    rows = self.rows()
                    if with_data:
                        self.assertIn('AMERICAN', rows[4])
                    else:
                        self.assertEqual(rows[1].strip(), 'OPEN RAST.DAT, OR DROP IT HERE')
                    self.open_fixture('trailing')
                    self.type_keys(['Tab', 'Tab', 'Enter'])
                    self.wait('the save', lambda: 'Saved: downloaded as RAST.DAT' in self.status())
                    self.assertEqual(self.downloaded('RAST.DAT'), probe_save(
                        self.fixtures['trailing'], ['Tab', 'Tab', 'Enter'], os.path.join(self.tmp, 'x')))

    def sparse_file(self, name, size):
        path = os.path.join(self.tmp, name)
        with open(path, 'wb') as f:
            f.truncate(size)
        self.addCleanup(os.remove, path)
        return path

    @driver.in_firefox_too
    def test_sessions_save_the_bytes_of_the_test_backend(self):
        for what, fixture, keys in SESSIONS:
            with self.subTest(what):
                expected = probe_save(self.fixtures[fixture], keys, os.path.join(self.tmp, 'expected'))
                self.load()
                self.open_fixture(fixture)
                self.type_keys(keys)
                self.wait('the save', lambda: 'Saved: downloaded as RAST.DAT' in self.status())
                self.assertEqual(self.downloaded('RAST.DAT'), expected)

    def test_screens_and_cursor_after_keys_are_the_editors(self):
        # The rows and the cursor of the page after some keys, against the
        # test backend's screen after the same keys.
        for what, keys in (('the edit screen', ['Enter']),
                           ('a name being typed', ['Enter', 'z', 'o']),
                           ('a number being typed', ['Tab', 'Enter', 'ArrowDown', '-', '4']),
                           ('the Soviet pane scrolled', ['Tab', 'PageDown', 'ArrowDown'])):
            with self.subTest(what):
                self.load()
                self.open_fixture('demo')
                self.type_keys(keys)
                rows = subprocess.run([ARGS.probe, '--rows', ARGS.demo] + keys, capture_output=True, text=True,
                                      check=True).stdout.split('\n')[:25]
                self.assertEqual(self.rows(), rows)
                cursor = subprocess.run([ARGS.probe, '--cursor', ARGS.demo] + keys, capture_output=True,
                                        text=True, check=True).stdout.strip()
                at = self.d.execute_script('''
                    const c = document.querySelector('#screen .cur');
                    if (!c) return 'hidden';
                    const r = c.getBoundingClientRect(), s = document.getElementById('screen').getBoundingClientRect();
                    return Math.round((r.left - s.left) / (s.width / 40)) + 1 + ' ' +
                           (Math.round((r.top - s.top) / (s.height / 25)) + 1);''')
                self.assertEqual(at, cursor)

    def test_a_dropped_file_opens_and_end_downloads_it(self):
        self.load()
        with open(self.fixtures['trailing'], 'rb') as f:
            data = f.read()
        self.d.execute_script('''
            const dt = new DataTransfer();
            dt.items.add(new File([new Uint8Array(arguments[0])], 'RAST.DAT'));
            document.getElementById('screen').dispatchEvent(
              new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));''', list(data))
        self.wait('the file to open', lambda: 'Opened RAST.DAT' in self.status())
        self.wait_idle()
        self.assertIn('END downloads', self.status())
        self.type_keys(['Tab', 'Tab', 'Enter'])
        self.wait('the save', lambda: 'Saved: downloaded as RAST.DAT' in self.status())
        self.assertEqual(self.downloaded('RAST.DAT'),
                         probe_save(self.fixtures['trailing'], ['Tab', 'Tab', 'Enter'], os.path.join(self.tmp, 'x')))

    def test_colours_in_a_screenshot(self):
        self.load()
        self.open_fixture('demo')
        width, height, pixel = png_pixels(base64.b64decode(self.d.get_screenshot_as_base64()))
        r = self.d.execute_script('const r = document.getElementById("screen").getBoundingClientRect();'
                                  'return [r.left, r.top, r.width, r.height];')
        cw, ch = r[2] / 40, r[3] / 25

        def centre(x, y):
            return pixel(int(r[0] + (x - 0.5) * cw), int(r[1] + (y - 0.5) * ch))

        # Blank cells of each background of the demo's selection screen.
        for what, x, y, rgb in [('the brown screen', 1, 1, (170, 85, 0)),
                                ('the American pane', 18, 7, (0, 0, 170)),
                                ('the Soviet pane', 35, 7, (170, 0, 0)),
                                ('the highlighted row', 18, 6, (0, 0, 0)),
                                ('END', 25, 18, (170, 170, 170))]:
            with self.subTest(what):
                self.assertEqual(centre(x, y), rgb)
        # The title's letters are yellow: some pixel of its T is exactly so.
        t = [pixel(int(r[0] + (3 - 1) * cw + i), int(r[1] + (2 - 1) * ch + j))
             for i in range(int(cw)) for j in range(int(ch))]
        self.assertIn((255, 255, 85), t)

    @driver.in_firefox_too
    def test_a_reload_offers_the_edits_back(self):
        edit = ['Enter', 'z', 'o', 'r', 'a', 'Enter']
        leave = ['ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']
        expected = probe_save(ARGS.demo, edit + leave, os.path.join(self.tmp, 'expected'))
        self.start_with_nothing_kept()
        self.open_fixture('demo')
        self.type_keys(edit)
        # Leaving with unsaved edits asks first: the page cancels beforeunload.
        self.assertTrue(self.leaving_asks())
        self.reload()
        # Offered once the start screen is up.
        self.wait('the offer', lambda: len(self.offers()) == 1)
        self.assertEqual(self.offers()[0][0], 'RAST.DAT')
        self.answer(0, 'restore')
        self.assertIn('ZORA', self.rows()[5])
        self.assertEqual(self.save_at_once(), expected)
        # Saved: nothing is kept any more, and leaving asks nothing.
        self.assertEqual(self.kept_keys(), [])
        self.assertFalse(self.leaving_asks())
        self.load()
        self.d.execute_async_script('setTimeout(arguments[0], 50)')  # the time an offer would take
        self.assertEqual(self.offers(), [])

    def test_every_file_left_unsaved_is_offered_back_with_its_own_bytes(self):
        expected = [probe_save(self.fixtures[fixture], edit + leave, os.path.join(self.tmp, 'expected'))
                    for fixture, edit, leave in KEPT]
        # The offers come newest first: offer 0 is the last of KEPT's.
        # (what, the offer answered first, its answer)
        for what, first, answer in (('Edit them, the older first', 1, 'restore'),
                                    ('Edit them, the newer first', 0, 'restore'),
                                    ('Discard them, the older', 1, 'discard'),
                                    ('Discard them, the newer', 0, 'discard')):
            with self.subTest(what):
                self.start_with_nothing_kept()
                for n, (fixture, edit, _) in enumerate(KEPT):
                    # What was kept before is offered and left unanswered: another file is opened and edited.
                    self.wait('the offers', lambda: len(self.offers()) == n)
                    self.open_fixture(fixture)
                    self.type_keys(edit)
                    self.wait_kept()
                    self.assertEqual(len(self.kept_keys()), n + 1)
                    self.reload()
                self.wait('both offers', lambda: len(self.offers()) == 2)
                self.assertEqual([name for name, _ in self.offers()], ['RAST.DAT', 'RAST.DAT'])
                self.assertTrue(all(when for _, when in self.offers()))
                self.assertEqual(len(self.kept_keys()), 2)
                session = len(KEPT) - 1 - first
                self.answer(first, answer)
                # The other is still offered (the one open is not).
                self.wait('the rest offered', lambda: len(self.offers()) == 1)
                if answer == 'restore':
                    self.assertEqual(self.save_at_once(), expected[session])
                # Only the entry answered is gone.
                self.assertEqual(len(self.kept_keys()), 1)
                self.reload()
                self.wait('the other offer', lambda: len(self.offers()) == 1)
                self.answer(0, 'restore')
                self.assertEqual(self.save_at_once(), expected[1 - session])
                self.assertEqual(self.kept_keys(), [])
                self.assertFalse(self.leaving_asks())

    def test_edits_are_kept_where_a_write_lasts_not_in_local_storage(self):
        # A busy Chromium was seen to give a reloaded page an empty
        # localStorage whose writes went nowhere: with such a one, the edits
        # the page says it kept are offered back after a reload.
        expected = probe_save(ARGS.demo, KEPT[0][1] + KEPT[0][2], os.path.join(self.tmp, 'expected'))
        self.start_with_nothing_kept()
        self.d.execute_script('''
            Storage.prototype.setItem = () => {};
            Storage.prototype.getItem = () => null;
            Storage.prototype.key = () => null;
            Object.defineProperty(Storage.prototype, 'length', {get: () => 0});''')
        self.open_fixture('demo')
        self.type_keys(KEPT[0][1])
        self.wait('the edits kept', lambda: self.kept() == 'kept')
        self.reload()
        self.wait('the offer', lambda: len(self.offers()) == 1)
        self.answer(0, 'restore')
        self.assertEqual(self.save_at_once(), expected)
        self.assertEqual(self.kept_keys(), [])

    def test_the_edits_are_said_kept_only_once_their_write_has_completed(self):
        # The database's completions of the entries' writes are held back
        # until the test hands them on.
        self.start_with_nothing_kept()
        self.d.execute_script('''
            window.completions = [];
            const transaction = IDBDatabase.prototype.transaction;
            IDBDatabase.prototype.transaction = function (stores, mode, options) {
              const t = transaction.call(this, stores, mode, options);
              if (mode === 'readwrite' && [].concat(stores).includes('edits'))
                Object.defineProperty(t, 'oncomplete', {set(done) {
                  t.addEventListener('complete', (e) => window.completions.push(() => done(e)));
                }});
              return t;
            };''')
        self.open_fixture('demo')
        self.type_keys(KEPT[0][1])
        self.wait('a write done', lambda: self.d.execute_script('return window.completions.length') > 0)
        self.assertEqual(self.kept(), 'writing')
        self.assertTrue(self.leaving_asks())
        self.wait('the edits kept', lambda: self.d.execute_script(
            'for (const done of window.completions.splice(0)) done(); return Module.page.kept()') == 'kept')

    def test_edits_kept_by_the_first_release_of_the_page_are_offered(self):
        # It kept one entry, under the prefix alone.
        expected = probe_save(ARGS.demo, KEPT[0][1] + KEPT[0][2], os.path.join(self.tmp, 'expected'))
        self.start_with_nothing_kept()
        self.d.execute_script('localStorage.setItem("rastedit.edits", JSON.stringify('
                              '{name: "OLD.DAT", when: "2026-12-30T10:00:00.000Z", data: arguments[0]}))',
                              base64.b64encode(expected).decode())
        self.reload()
        self.wait('the offer', lambda: len(self.offers()) == 1)
        self.assertEqual(self.offers()[0][0], 'OLD.DAT')
        self.answer(0, 'restore')
        self.assertIn('OLD.DAT', self.status())
        self.assertEqual(self.save_at_once(), expected)
        self.assertEqual(self.kept_keys(), [])

    def offers(self):
        """The kept edits the page offers, newest first: [name, time] of each."""
        return self.d.execute_script('''
            if (document.getElementById('recovered').hidden) return [];
            return Array.from(document.querySelectorAll('#kept li'),
                              (li) => [li.querySelector('.name').textContent, li.querySelector('.when').textContent]);''')

    def answer(self, offer, button):
        """Clicks "Edit them" (restore) or "Discard them" (discard) of an offer."""
        # The answer takes the entry's lock and reads it before the page
        # opens it or draws the offers anew, and the page is idle meanwhile:
        # wait for the one or the other.
        self.d.execute_script('window.answerWas = window.rastedit.keptKey();'
                              'document.querySelectorAll("#kept li")[arguments[0]].dataset.answered = "yes"', offer)
        self.d.find_elements('css selector', '#kept li')[offer].find_element('css selector', '.' + button).click()
        self.wait(f'the answer {button}', lambda: self.d.execute_script(
            'return !document.querySelector("#kept li[data-answered]") || '
            'window.rastedit.keptKey() !== window.answerWas'))
        self.wait_idle()

    def edited_demo(self):
        """The demo file with a figure of a Soviet record changed (as END saves it), and the keys."""
        path = os.path.join(self.tmp, 'edited.DAT')
        probe_save(ARGS.demo, EDIT_A_FIGURE, path)
        self.load()
        self.open_fixture('demo')
        return path

    @driver.in_firefox_too
    def test_exports_are_rastdats(self):
        saved = self.edited_demo()
        for source, then in ((ARGS.demo, []), (saved, EDIT_A_FIGURE)):
            self.type_keys(then)
            for button, name, extra in (('export-json', 'RAST.json', []),
                                        ('export-csv', 'RAST.csv', ['--format', 'csv'])):
                with self.subTest(f'{name} of {os.path.basename(source)}'):
                    want = subprocess.run([ARGS.rastdat, 'export'] + extra + [source], capture_output=True,
                                          check=True).stdout
                    self.click(button)
                    self.assertEqual(self.downloaded(name), want)

    def rastdat(self, *args, cwd=None):
        return subprocess.run([ARGS.rastdat] + list(args), capture_output=True, cwd=cwd)

    def pick(self, input_id, path):
        # The page reads the picked file before it passes it on, and is idle
        # meanwhile: wait for the read, then for the editor to take it.
        self.d.execute_script('window.pickedBefore = Module.page.inputs()')
        self.d.find_element('id', input_id).send_keys(path)
        self.wait(f'the page to read {os.path.basename(path)}',
                  lambda: self.d.execute_script('return Module.page.inputs() !== window.pickedBefore'))
        self.wait_idle()

    def test_import_is_rastdats(self):
        work = os.path.join(self.tmp, 'import')
        os.makedirs(work, exist_ok=True)
        export = json.loads(self.rastdat('export', ARGS.demo).stdout)
        bad = json.loads(json.dumps(export))
        bad['records'][3]['name'] = 'ZORA'
        bad['records'][5]['UNIT COST'] = 99999  # past its bytes
        good = json.loads(json.dumps(export))
        good['records'][3]['name'] = 'ZORA'
        good['records'][24]['UNIT COST'] = 7
        for name, doc in (('bad.json', bad), ('good.json', good)):
            with open(os.path.join(work, name), 'w') as f:
                json.dump(doc, f, indent=2)
        shutil.copy(ARGS.demo, os.path.join(work, 'RAST.DAT'))
        self.load()
        self.open_fixture('demo')
        with self.subTest('an error changes nothing and says what rastdat says'):
            r = self.rastdat('import', 'bad.json', 'RAST.DAT', cwd=work)
            self.assertEqual(r.returncode, 2)
            self.pick('import-file', os.path.join(work, 'bad.json'))
            self.assertEqual('rastdat: ' + self.status() + '\n', r.stderr.decode())
            self.click('export-json')
            self.assertEqual(self.downloaded('RAST.json'), self.rastdat('export', ARGS.demo).stdout)
        with self.subTest('a CSV gets one line that says where to import it, and changes nothing'):
            # The CSV of good.json's changes: applied, it would change the data.
            shutil.copy(ARGS.demo, os.path.join(work, 'csv.DAT'))
            self.assertEqual(self.rastdat('import', 'good.json', 'csv.DAT', cwd=work).returncode, 0)
            with open(os.path.join(work, 'RAST.csv'), 'wb') as f:
                f.write(self.rastdat('export', '--format', 'csv', 'csv.DAT', cwd=work).stdout)
            self.pick('import-file', os.path.join(work, 'RAST.csv'))
            self.assertEqual(self.status(), 'RAST.csv: not JSON: the page imports only a JSON export; '
                                            'import a CSV with rastdat import')
            self.click('export-json')
            self.assertEqual(self.downloaded('RAST.json'), self.rastdat('export', ARGS.demo).stdout)
        with self.subTest('an import applies as rastdat import does'):
            r = self.rastdat('import', 'good.json', 'RAST.DAT', cwd=work)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.pick('import-file', os.path.join(work, 'good.json'))
            self.assertIn('Imported good.json', self.status())
            self.assertIn('ZORA', self.rows()[8])
            self.click('export-json')
            self.assertEqual(self.downloaded('RAST.json'), self.rastdat('export', os.path.join(work, 'RAST.DAT')).stdout)
            # END saves what rastdat import saved.
            self.type_keys(['Tab', 'Tab', 'Enter'])
            self.wait('the save', lambda: 'Saved: downloaded' in self.status())
            with open(os.path.join(work, 'RAST.DAT'), 'rb') as f:
                self.assertEqual(self.downloaded('RAST.DAT'), f.read())

    def test_a_request_whose_program_cannot_load_says_so_and_the_editor_goes_on(self):
        # rastdat's part of the page is compiled when a button first needs
        # it: wasm that does not compile fails that request with one line,
        # the keys still edit, and the next request tries again.
        self.load()
        self.open_fixture('demo')
        self.d.execute_script('const w = document.getElementById("rastdat-wasm");'
                              'window.goodWasm = w.textContent; w.textContent = "AAAA"')
        self.click('export-json')
        self.wait('the request to fail', lambda: 'did not load' in self.status())
        self.assertTrue(self.d.execute_script('return document.getElementById("status").classList.contains("error")'))
        self.assertNotIn('\n', self.status())
        self.assertEqual(os.listdir(self.downloads), [])
        self.type_keys(EDIT_A_FIGURE)
        self.wait('the save', lambda: 'Saved: downloaded' in self.status())
        saved = os.path.join(self.tmp, 'after-a-failed-load.DAT')
        self.assertEqual(self.downloaded('RAST.DAT'), probe_save(self.fixtures['demo'], EDIT_A_FIGURE, saved))
        self.d.execute_script('document.getElementById("rastdat-wasm").textContent = window.goodWasm')
        self.click('export-json')
        self.assertEqual(self.downloaded('RAST.json'), self.rastdat('export', saved).stdout)

    def test_keys_typed_while_rastdat_answers_come_after_its_answer(self):
        # rastdat's program is held back from loading until the keys of a
        # session are typed behind an import: the import's data comes first
        # and the keys edit it, as behind any request.
        work = os.path.join(self.tmp, 'held')
        os.makedirs(work, exist_ok=True)
        doc = json.loads(self.rastdat('export', ARGS.demo).stdout)
        doc['records'][3]['name'] = 'ZORA'
        with open(os.path.join(work, 'good.json'), 'w') as f:
            json.dump(doc, f)
        shutil.copy(ARGS.demo, os.path.join(work, 'RAST.DAT'))
        self.assertEqual(self.rastdat('import', 'good.json', 'RAST.DAT', cwd=work).returncode, 0)
        keys = SESSIONS[1][2]
        want = probe_save(os.path.join(work, 'RAST.DAT'), keys, os.path.join(work, 'want.DAT'))
        self.load()
        self.open_fixture('demo')
        self.d.execute_script('''
            const load = window.RastdatProgram;
            const gate = new Promise((open) => { window.openGate = open; });
            window.RastdatProgram = (m) => { window.asked = true; return gate.then(() => load(m)); };''')
        self.d.find_element('id', 'import-file').send_keys(os.path.join(work, 'good.json'))
        self.wait('the import to ask rastdat\'s program', lambda: self.d.execute_script('return !!window.asked'))
        self.type_keys(keys, wait_idle=False)
        self.d.execute_script('window.openGate()')
        self.wait('the save', lambda: 'Saved: downloaded' in self.status())
        self.assertEqual(self.downloaded('RAST.DAT'), want)

    def test_compare_is_rastdat_diff(self):
        edited = self.edited_demo()
        for what, other, want in (('an edited file', edited, self.rastdat('diff', ARGS.demo, edited).stdout),
                                  ('the same file', ARGS.demo, b'')):
            with self.subTest(what):
                self.pick('compare-file', other)
                got = self.d.execute_script('return document.getElementById("output").textContent')
                self.assertEqual(got.encode(), want)
                self.assertEqual(bool(want), other == edited)

    def patch_files(self):
        """A folder of patches made by rastdat diff --patch, and their paths by name."""
        work = os.path.join(self.tmp, 'patches')
        os.makedirs(work, exist_ok=True)

        def made(name, source, *change):
            changed = os.path.join(work, name + '.DAT')
            shutil.copy(source, changed)
            r = self.rastdat('set', changed, *change)
            self.assertEqual(r.returncode, 0, r.stderr)
            path = os.path.join(work, name + '.json')
            self.assertEqual(self.rastdat('diff', '--patch', '-o', path, source, changed).returncode, 1)
            return path
        paths = {
            'cost.json': made('cost', ARGS.demo, 'american:2', 'UNIT COST=7'),
            'name.json': made('name', ARGS.demo, 'soviet:3', 'name=ZORA'),
            'clash.json': made('clash', ARGS.demo, 'american:2', 'UNIT COST=9'),
            'other.json': made('other', self.fixtures['glyphs'], 'american:1', 'name=ZORA'),
            'tail.json': os.path.join(work, 'tail.json'),
        }
        # The demo file made into another, bytes after its trailer too.
        self.assertEqual(self.rastdat('diff', '--patch', '-o', paths['tail.json'], ARGS.demo,
                                      self.fixtures['trailing']).returncode, 1)
        with open(paths['cost.json'], 'rb') as f:
            cut = f.read()
        paths['bad.json'] = os.path.join(work, 'bad.json')
        with open(paths['bad.json'], 'wb') as f:
            f.write(cut[:len(cut) // 2])
        return work, paths

    def output_lines(self):
        """The lines under the screen (none while it is hidden)."""
        out = self.d.execute_script('const o = document.getElementById("output");'
                                    'return o.hidden ? "" : o.textContent')
        return out.splitlines()

    def drop(self, paths):
        """Drops the files on the screen, as a drag from a file manager does."""
        files = []
        for p in paths:
            with open(p, 'rb') as f:
                files.append([os.path.basename(p), list(f.read())])
        self.d.execute_script('window.pickedBefore = Module.page.inputs()')
        self.d.execute_script("""
            const dt = new DataTransfer();
            for (const [name, bytes] of arguments[0]) dt.items.add(new File([new Uint8Array(bytes)], name));
            document.getElementById('screen').dispatchEvent(
              new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));""", files)
        self.wait('the page to read the files dropped',
                  lambda: self.d.execute_script('return Module.page.inputs() !== window.pickedBefore'))
        self.wait_idle()

    def test_save_as_patch_is_rastdat_diff_patch(self):
        edited = self.edited_demo()
        self.type_keys(EDIT_A_FIGURE)
        self.wait('the save', lambda: 'Saved: downloaded' in self.status())
        with open(edited, 'rb') as f:
            self.assertEqual(self.downloaded('RAST.DAT'), f.read())
        for what, against, pick in (('against the file as opened', ARGS.demo, None),
                                    ('against a file picked', self.fixtures['boosters'], 'save-patch-file')):
            with self.subTest(what):
                want = self.rastdat('diff', '--patch', against, edited)
                self.assertEqual(want.returncode, 1, want.stderr)
                if pick:
                    self.pick(pick, against)
                else:
                    self.click('save-patch')
                self.assertEqual(self.downloaded('RAST.patch.json'), want.stdout)
                self.assertIn('Saved RAST.patch.json', self.status())

    def test_apply_patch_is_rastdat_apply(self):
        work, paths = self.patch_files()
        # (what, the patches in order, how the page gets them, --force,
        # whether the edits kept in the browser are opened again before END)
        cases = [
            ('one patch', ['cost.json'], 'pick', False, False),
            ('two that commute, dropped', ['name.json', 'cost.json'], 'drop', False, True),
            ('a patch of the bytes after the trailer too', ['tail.json'], 'pick', False, True),
            ('two that clash', ['cost.json', 'clash.json'], 'pick', False, False),
            ('a bad patch after a good one', ['name.json', 'bad.json'], 'pick', False, False),
            ('a patch made on another file', ['other.json'], 'pick', False, False),
            ('--force: Apply anyway', ['cost.json', 'clash.json'], 'pick', True, False),
        ]
        self.load()
        for what, names, how, force, reopen in cases:
            with self.subTest(what):
                data = os.path.join(work, 'RAST.DAT')
                shutil.copy(ARGS.demo, data)
                r = self.rastdat('apply', *(['--force'] if force else []), *names, 'RAST.DAT', cwd=work)
                want_lines = [line.removeprefix('rastdat: ') for line in r.stderr.decode().splitlines()]
                with open(data, 'rb') as f:
                    want_file = f.read()
                applied = r.returncode == 0
                self.assertEqual(applied, 'clash' not in what and 'bad' not in what and 'another' not in what)
                self.open_fixture('demo')
                chosen = [paths[n] for n in names]
                if how == 'drop':
                    self.drop(chosen)
                else:
                    self.pick('apply-patch-file', '\n'.join(chosen))
                if force:
                    self.assertIsNone(self.d.find_element('id', 'apply-anyway').get_attribute('hidden'))
                    self.click('apply-anyway')
                # apply's lines under the screen; a bad patch's one line is the status.
                if r.returncode == 2:
                    self.assertEqual([self.status()], want_lines)
                    self.assertEqual(self.output_lines(), [])
                else:
                    self.assertEqual(self.output_lines(), want_lines)
                # A refusal leaves nothing unsaved; an apply is kept in the browser.
                self.assertEqual(self.leaving_asks(), applied)
                if reopen:
                    self.reload()
                    self.wait('the offer', lambda: len(self.offers()) == 1)
                    self.answer(0, 'restore')
                self.assertEqual(self.save_at_once(), want_file)

    def test_file_system_access_writes_the_file_back(self):
        with open(ARGS.demo, 'rb') as f:
            demo = f.read()
        keys = ['Enter', 'v', 'e', 'x', 'Enter', 'ShiftTab', 'Enter', 'Tab', 'Tab', 'Enter']
        expected = probe_save(ARGS.demo, keys, os.path.join(self.tmp, 'expected'))
        # The origin-private file system gives real file handles, but not to a
        # file:// page: this test serves the page on the loopback address.
        handler = functools.partial(driver.Quiet, directory=os.path.dirname(os.path.abspath(ARGS.page)))
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        url = f'http://127.0.0.1:{server.server_address[1]}/{os.path.basename(ARGS.page)}'
        opfs_files = '''
            const done = arguments[0];
            (async () => {
              const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('game');
              const out = {};
              for await (const [name, h] of dir.entries())
                out[name] = Array.from(new Uint8Array(await (await h.getFile()).arrayBuffer()));
              done(out);
            })();'''
        for what, folder, meanwhile in (('the file opened', False, None), ('the folder opened', True, None),
                                        ('a file changed on disk after it was opened', False, b'other bytes')):
            with self.subTest(what):
                self.load(url)
                self.d.execute_async_script('''
                    const [data, folder, done] = arguments;
                    (async () => {
                      const root = await navigator.storage.getDirectory();
                      for await (const name of root.keys()) await root.removeEntry(name, {recursive: true});
                      const dir = await root.getDirectoryHandle('game', {create: true});
                      const h = await dir.getFileHandle('RAST.DAT', {create: true});
                      const w = await h.createWritable();
                      await w.write(new Uint8Array(data));
                      await w.close();
                      if (folder) await window.rastedit.openFolder(dir); else await window.rastedit.openHandle(h);
                      done();
                    })();''', list(demo), folder)
                self.wait_idle()
                if meanwhile:
                    self.d.execute_async_script('''
                        const [data, done] = arguments;
                        (async () => {
                          const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('game');
                          const w = await (await dir.getFileHandle('RAST.DAT')).createWritable();
                          await w.write(new Uint8Array(data));
                          await w.close();
                          done();
                        })();''', list(meanwhile))
                self.type_keys(keys)
                if meanwhile:
                    # Another program's bytes are not overwritten: END downloads instead.
                    self.wait('the save', lambda: 'Saved: downloaded as RAST.DAT' in self.status())
                    self.assertIn('changed on disk', self.status())
                    self.assertEqual(self.downloaded('RAST.DAT'), expected)
                    self.assertEqual(bytes(self.d.execute_async_script(opfs_files)['RAST.DAT']), meanwhile)
                    continue
                self.wait('the save', lambda: 'written back' in self.status())
                files = self.d.execute_async_script(opfs_files)
                self.assertEqual(bytes(files['RAST.DAT']), expected)
                if folder:
                    self.assertIn('RAST.DAT.bak', self.status())
                    self.assertEqual(bytes(files['RAST.DAT.bak']), demo)
                else:
                    self.assertNotIn('RAST.DAT.bak', files)
                self.assertEqual(os.listdir(self.downloads), [])

    def test_no_request_leaves_the_file(self):
        self.d.get_log('performance')  # what earlier tests did
        self.load()
        self.open_fixture('demo')
        self.type_keys(['Enter', 'ShiftTab', 'Enter'])
        self.click('export-json')
        self.downloaded('RAST.json')
        urls = []
        for entry in self.d.get_log('performance'):
            m = json.loads(entry['message'])['message']
            if m['method'] == 'Network.requestWillBeSent':
                urls.append(m['params']['request']['url'])
        self.assertTrue(any(u.startswith('file://') for u in urls), urls)
        self.assertEqual([u for u in urls if u.split(':', 1)[0] not in ('file', 'data', 'blob')], [])


# Firefox ESR runs what a user does with the page there: the first screen,
# the key sessions' saves, the reload that offers the edits back, the
# exports. The start screen at the load event and the request log need
# Chromium's DevTools protocol (a script on each new document, the network
# log). The rest of Page passes in Firefox too (with a screenshot and an
# element's attribute added to its client), but goes over the page code the
# cases above go over: it stays with Chromium, to keep the Firefox run short.
PageInFirefox = driver.in_firefox(Page)


class Picture(driver.PageSession):
    """The picture in the README: the page editing the demo file, the third
    American record highlighted. --picture OUT writes it to OUT (the target
    page_picture) and runs nothing else."""

    def test_the_picture_shows_the_page_editing_the_demo_file(self):
        self.d.set_window_size(900, 640)
        self.load()
        self.open_fixture('demo')
        self.d.execute_script('window.rastedit.fit()')
        self.type_keys(['ArrowDown', 'ArrowDown'])
        out = ARGS.picture or os.path.join(self.tmp, 'page.png')
        self.assertTrue(self.d.save_screenshot(out))
        with open(out, 'rb') as f:
            width, height, pixel = png_pixels(f.read())
        self.assertEqual([width, height], self.d.execute_script('return [innerWidth, innerHeight]'))
        r = self.d.execute_script('const r = document.getElementById("screen").getBoundingClientRect();'
                                  'return [r.left, r.top, r.width, r.height];')
        cw, ch = r[2] / 40, r[3] / 25
        # The highlight has moved two rows down the American pane.
        for what, y, rgb in [('the first row', 6, (0, 0, 170)), ('the third row', 8, (0, 0, 0))]:
            with self.subTest(what):
                self.assertEqual(pixel(int(r[0] + 17.5 * cw), int(r[1] + (y - 0.5) * ch)), rgb)


def load_tests(loader, tests, pattern):
    return unittest.TestSuite(driver.cases_of_the_browser(tests))


def main(module='__main__', picture=Picture):
    """Runs the cases of `module`, or with --picture only `picture`'s."""
    p = argparse.ArgumentParser()
    for a in ('--page', '--probe', '--rastdat', '--mkrast', '--demo'):
        p.add_argument(a, required=True)
    p.add_argument('--picture')
    p.add_argument('--browser', choices=sorted(driver.BROWSERS), default='chromium')
    parsed, rest = p.parse_known_args()
    vars(ARGS).update(vars(parsed))
    for a in ('page', 'probe', 'rastdat', 'mkrast', 'demo'):
        setattr(ARGS, a, os.path.abspath(getattr(ARGS, a)))
    if ARGS.picture:
        ARGS.picture = os.path.abspath(ARGS.picture)
        r = unittest.TextTestRunner().run(unittest.defaultTestLoader.loadTestsFromTestCase(picture))
        sys.exit(0 if r.wasSuccessful() else 1)
    unittest.main(module=module, argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
