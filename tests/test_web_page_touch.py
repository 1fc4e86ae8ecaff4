#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The page on touch screens and in windows of any size, in headless
Chromium's mobile emulation (the DevTools protocol: Emulation's device
metrics and touch, taps as Input.dispatchTouchEvent, a device keyboard's
text as Input.insertText and Input.imeSetComposition).

Sessions by taps alone: a file opened through the file input, the keys
tapped on the on-screen keys, names and figures typed through the input that
brings up the device's keyboard (as its text comes: committed at once,
composed word by word, or as a hardware keyboard's keys), END; the download
must be session_probe's save for the same keys. Windows of several sizes,
with kept edits offered above the screen and the help beside or under it:
all 25 rows inside the window, the screen as large as its place allows. The
on-screen keys large enough for a finger, with names; the help shown on the
first visit, folded, back, and the fold kept across a reload.

Same command line as test_web_page.py; --picture OUT takes the README's
picture of the page on a phone.
"""
import base64
import os
import subprocess
import unittest

import test_web_page
import web_page_driver as driver
from web_page_driver import ARGS, probe_save

PHONE = (390, 844)
TABLET = (820, 1180)

# The on-screen keys by the page's key names, with the names a screen
# reader gives them.
KEY_NAMES = {'ShiftTab': 'Shift+Tab', 'Tab': 'Tab', 'ArrowUp': 'Up', 'ArrowDown': 'Down', 'PageUp': 'Page up',
             'PageDown': 'Page down', 'Backspace': 'Backspace', 'Enter': 'Enter'}
TYPING_NAME = 'Type letters, digits and minus'

# A session by taps: a key name is a tap on that on-screen key; 'type:TEXT'
# is TEXT typed into the device keyboard's input, '<' a Backspace there.
# The first American record renamed (ZORQ, one letter taken back, ZORA),
# its first figure typed (-45, the 5 taken back, 7), a minus and a space on
# the next (the space ends the number, which shows as stored), the second
# Soviet record's first figure after a page down and back, END.
TAPPED = ['Enter', 'type:zorq<a', 'Enter', 'ArrowDown', 'type:-45<7', 'Enter', 'ArrowDown', 'type:- ', 'Enter',
          'ShiftTab', 'ShiftTab', 'ShiftTab', 'Enter', 'Tab', 'PageDown', 'PageUp', 'ArrowDown', 'Enter', 'Tab',
          'type:38', 'Enter', 'ArrowUp', 'ArrowUp', 'Enter', 'Tab', 'Enter']


def probe_keys(steps):
    out = []
    for s in steps:
        if s.startswith('type:'):
            out += ['Backspace' if c == '<' else c for c in s[len('type:'):]]
        else:
            out.append(s)
    return out


class TouchSession(driver.PageSession):
    """A phone, a tablet or a desktop's window, and a finger on the page."""

    def emulate(self, size, mobile=True):
        """A window of `size` CSS px: a phone's or tablet's, with touch, or a desktop's."""
        width, height = size
        self.d.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
            'width': width, 'height': height, 'deviceScaleFactor': 2 if mobile else 1, 'mobile': mobile})
        self.d.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': mobile, 'maxTouchPoints': 5})
        self.addCleanup(self.d.execute_cdp_cmd, 'Emulation.clearDeviceMetricsOverride', {})
        self.addCleanup(self.d.execute_cdp_cmd, 'Emulation.setTouchEmulationEnabled', {'enabled': False})

    def tap(self, css):
        """A finger's tap on the middle of the element `css`, scrolled into
        view first as a finger would (the buttons of a phone's row)."""
        x, y = self.d.execute_script('const e = document.querySelector(arguments[0]);'
                                     'e.scrollIntoView({block: "nearest", inline: "nearest"});'
                                     'const r = e.getBoundingClientRect();'
                                     'return [r.left + r.width / 2, r.top + r.height / 2];', css)
        self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
        self.d.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})

    def type_on_device(self, text, how):
        """TEXT typed into the focused input as the device's keyboard sends it
        ('<' is its Backspace): 'commit', each character inserted at once;
        'compose', the word composed letter by letter, then committed;
        'keys', a hardware keyboard's key events."""
        word = ''
        for c in text:
            if how == 'keys':
                if c == '<':
                    self.d.execute_cdp_cmd('Input.dispatchKeyEvent', {
                        'type': 'rawKeyDown', 'key': 'Backspace', 'code': 'Backspace', 'windowsVirtualKeyCode': 8})
                else:
                    self.d.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyDown', 'key': c, 'text': c})
                self.d.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': c})
            elif how == 'commit':
                if c == '<':
                    # The keyboard's Backspace: a key the page cannot name, and its edit.
                    self.d.execute_cdp_cmd('Input.dispatchKeyEvent', {
                        'type': 'rawKeyDown', 'key': 'Unidentified', 'windowsVirtualKeyCode': 229,
                        'commands': ['deleteBackward']})
                else:
                    self.d.execute_cdp_cmd('Input.insertText', {'text': c})
            else:
                word = word[:-1] if c == '<' else word + c
                self.d.execute_cdp_cmd('Input.imeSetComposition',
                                       {'text': word, 'selectionStart': len(word), 'selectionEnd': len(word)})
        if how == 'compose':
            self.d.execute_cdp_cmd('Input.insertText', {'text': word})

    def open_by_tap(self, path):
        """The file input tapped and `path` picked in the chooser it opens."""
        self.d.execute_cdp_cmd('Page.setInterceptFileChooserDialog', {'enabled': True})
        self.addCleanup(self.d.execute_cdp_cmd, 'Page.setInterceptFileChooserDialog', {'enabled': False})
        self.d.execute_script('window.chooserTapped = false; document.getElementById("file").addEventListener('
                              '"click", () => { window.chooserTapped = true; }, {once: true})')
        self.tap('#file')
        self.wait('the tap on the file input', lambda: self.d.execute_script('return window.chooserTapped'))
        doc = self.d.execute_cdp_cmd('DOM.getDocument', {})
        node = self.d.execute_cdp_cmd('DOM.querySelector', {'nodeId': doc['root']['nodeId'], 'selector': '#file'})
        self.d.execute_cdp_cmd('DOM.setFileInputFiles', {'files': [path], 'nodeId': node['nodeId']})
        self.wait('the file to open', lambda: 'Opened ' in self.status())
        self.wait_idle()

    def after_the_layout(self):
        """Two frames: what changed is laid out, and what a resize observer did about it."""
        self.d.execute_async_script('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')

    def keep_help_folded(self):
        """The help folded on an earlier visit, as the page keeps it."""
        self.assertEqual(self.d.execute_async_script('''
            const done = arguments[0];
            Module.page.transact('settings', 'readwrite', (t) => { t.objectStore('settings').put('folded', 'help'); })
              .then(() => done('kept'), (err) => done(String(err)));'''), 'kept')

    def reload(self):
        self.d.refresh()
        self.wait('the page again', lambda: self.d.execute_script('return !!(window.rastedit && Module.calledRun)'))


class Touch(TouchSession):

    def probe_rows(self, steps):
        return subprocess.run([ARGS.probe, '--rows', ARGS.demo] + probe_keys(steps), capture_output=True, text=True,
                              check=True).stdout.split('\n')[:25]

    def test_a_session_by_taps_saves_the_bytes_of_the_test_backend(self):
        expected = probe_save(ARGS.demo, probe_keys(TAPPED), os.path.join(self.tmp, 'expected'))
        with open(ARGS.demo, 'rb') as f:
            self.assertNotEqual(expected, f.read())
        for size in (PHONE, TABLET):
            for how in ('commit', 'compose', 'keys'):
                with self.subTest(size=size, typed_as=how):
                    self.emulate(size)
                    self.load()
                    self.open_by_tap(ARGS.demo)
                    for n, step in enumerate(TAPPED):
                        if step.startswith('type:'):
                            self.tap('#typing')
                            self.wait('the device keyboard\'s input', lambda: self.d.execute_script(
                                'return document.activeElement === document.getElementById("typing")'))
                            self.type_on_device(step[len('type:'):], how)
                            self.wait_idle()
                            # It passed every character on and holds none.
                            self.assertEqual(self.d.execute_script(
                                'return document.getElementById("typing").value'), '')
                        else:
                            self.tap(f'#touch-keys [data-key="{step}"]')
                            self.wait_idle()
                        if n + 1 < len(TAPPED):
                            # The screen after each step is the test backend's.
                            self.assertEqual(self.rows(), self.probe_rows(TAPPED[:n + 1]), step)
                    self.wait('the save', lambda: 'Saved: downloaded as RAST.DAT' in self.status())
                    self.assertEqual(self.downloaded('RAST.DAT'), expected)
                    self.doCleanups()

    def test_a_tap_on_a_key_leaves_the_device_keyboard_up(self):
        # The focus stays in the input, so the device's keyboard stays.
        self.emulate(PHONE)
        self.load()
        self.open_fixture('demo')
        self.tap('#touch-keys [data-key="Enter"]')
        self.tap('#typing')
        self.type_on_device('vo', 'commit')
        for key in ('Enter', 'ArrowDown', 'ArrowUp'):
            self.tap(f'#touch-keys [data-key="{key}"]')
            self.wait_idle()
            self.assertTrue(self.d.execute_script(
                'return document.activeElement === document.getElementById("typing")'), key)
        self.assertIn('VO', self.rows()[1])

    def screen_in_place(self):
        """Where the screen's rows are, and what holds them."""
        return self.d.execute_script('''
            const box = (e) => { const r = e.getBoundingClientRect();
                                 return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
            return {rows: Array.from(document.querySelectorAll('#screen .row'), box),
                    screen: box(document.getElementById('screen')), stage: box(document.getElementById('stage')),
                    width: innerWidth, height: innerHeight};''')

    def kept_offers(self, n):
        """`n` kept edits of the demo file, offered above the screen after a reload."""
        with open(ARGS.demo, 'rb') as f:
            records = f.read()
        self.keep_entries({f'rastedit.edits.test{i}': {'name': f'KEPT{i}.DAT', 'when': f'2027-01-0{i + 1}T10:00:00.000Z',
                                                        'records': records} for i in range(n)})
        self.reload()
        self.wait('the offers', lambda: self.d.execute_script(
            'return document.querySelectorAll("#kept li").length') == n)

    def help_decided(self):
        """The page's look at the remembered fold, taken once the page has
        loaded."""
        self.wait('the help shown or folded', lambda: self.d.execute_script('return Module.page.helpDecided()'))


    def test_every_row_is_in_the_window_at_every_size(self):
        # (window, mobile, kept edits offered, the help folded)
        cases = [((1280, 600), False, 4, False), ((1280, 600), False, 4, True),
                 ((844, 390), True, 0, False), ((844, 390), True, 0, True),
                 (PHONE, True, 0, False), (PHONE, True, 0, True), (PHONE, True, 3, True),
                 (TABLET, True, 2, False)]
        for size, mobile, offers, folded in cases:
            with self.subTest(size=size, mobile=mobile, offers=offers, help_folded=folded):
                self.emulate(size, mobile)
                self.start_with_nothing_kept()
                if folded:
                    self.keep_help_folded()
                self.kept_offers(offers)
                self.help_decided()
                self.assertEqual(self.d.execute_script('return document.getElementById("help").hidden'), folded)
                for step in ('the offers shown', 'a file opened'):
                    if step == 'a file opened':
                        self.open_fixture('demo')
                        self.assertEqual(len(self.offers()), offers)
                    self.after_the_layout()
                    at = self.screen_in_place()
                    self.assertEqual(len(at['rows']), 25)
                    stage = at['stage']
                    self.assertGreaterEqual(stage['top'], 0)
                    self.assertLessEqual(stage['bottom'], at['height'])
                    for y, row in enumerate(at['rows']):
                        for edge in ('left', 'top'):
                            self.assertGreaterEqual(row[edge], stage[edge] - 0.5, (step, y, edge))
                        for edge in ('right', 'bottom'):
                            self.assertLessEqual(row[edge], stage[edge] + 0.5, (step, y, edge))
                    # As large as its place allows: one side all but fills it.
                    s = at['screen']
                    self.assertTrue(s['right'] - s['left'] > 0.9 * (stage['right'] - stage['left']) or
                                    s['bottom'] - s['top'] > 0.9 * (stage['bottom'] - stage['top']), (step, at))
                self.start_with_nothing_kept()
                self.doCleanups()

    def offers(self):
        return self.d.execute_script('return Array.from(document.querySelectorAll("#kept li"), (li) => li.textContent)')

    def test_the_screen_is_fitted_again_when_its_place_changes(self):
        # Not the window: the output under the screen comes and goes.
        self.emulate((1280, 600), False)
        self.load()
        self.open_fixture('demo')
        self.after_the_layout()
        before = self.screen_in_place()
        self.d.execute_script('Module.page.output("a line\\n".repeat(40))')
        self.after_the_layout()
        during = self.screen_in_place()
        self.assertLess(during['stage']['bottom'], before['stage']['bottom'])
        self.assertLessEqual(during['rows'][24]['bottom'], during['stage']['bottom'] + 0.5)
        self.assertLess(during['screen']['bottom'] - during['screen']['top'],
                        before['screen']['bottom'] - before['screen']['top'])
        self.d.execute_script('Module.page.output("")')
        self.after_the_layout()
        self.assertEqual(self.screen_in_place()['screen'], before['screen'])

    def test_on_screen_keys_are_for_a_finger_and_named(self):
        # (window, mobile, whether the keys are shown)
        for size, mobile, shown in ((PHONE, True, True), (TABLET, True, True), ((844, 390), True, True),
                                    ((500, 800), False, True), ((1280, 600), False, False)):
            with self.subTest(size=size, mobile=mobile):
                self.emulate(size, mobile)
                self.load()
                keys = self.d.execute_script('''
                    return Array.from(document.querySelectorAll('#touch-keys > *'), (e) => {
                      const r = e.getBoundingClientRect();
                      return [e.dataset.key || e.id, r.width, r.height, r.bottom <= innerHeight && r.right <= innerWidth];
                    });''')
                self.assertEqual(sorted(k for k, *_ in keys), sorted(list(KEY_NAMES) + ['typing']))
                for key, width, height, inside in keys:
                    if shown:
                        self.assertGreaterEqual(min(width, height), 44, key)
                        self.assertTrue(inside, key)
                    else:
                        self.assertEqual([width, height], [0, 0], key)
                if shown:
                    self.assertEqual(self.named_controls(), sorted(list(KEY_NAMES.values()) + [TYPING_NAME]))
                self.doCleanups()

    def named_controls(self):
        """The names of the on-screen keys in the accessibility tree."""
        self.d.execute_cdp_cmd('Accessibility.enable', {})
        doc = self.d.execute_cdp_cmd('DOM.getDocument', {})
        group = self.d.execute_cdp_cmd('DOM.querySelector', {'nodeId': doc['root']['nodeId'], 'selector': '#touch-keys'})
        tree = self.d.execute_cdp_cmd('Accessibility.getPartialAXTree', {'nodeId': group['nodeId'], 'fetchRelatives': False})
        names = []
        for node in self.d.execute_cdp_cmd('Accessibility.queryAXTree', {'nodeId': group['nodeId']})['nodes']:
            if node.get('role', {}).get('value') in ('button', 'textbox'):
                names.append(node.get('name', {}).get('value'))
        self.assertEqual(tree['nodes'][0]['name']['value'], 'Keys for the screen')
        return sorted(names)

    def test_the_help_is_shown_first_then_as_the_user_left_it(self):
        self.emulate(PHONE)
        self.start_with_nothing_kept()

        def help_state():
            return self.d.execute_script('return [!document.getElementById("help").hidden,'
                                         'document.getElementById("help-show").getAttribute("aria-expanded")]')
        # (what, what is tapped, the help shown after it)
        for what, tap, shown in (('the first visit', None, True), ('folded', '#help-fold', False),
                                 ('still folded after a reload', 'reload', False),
                                 ('back by its button', '#help-show', True),
                                 ('shown after a reload', 'reload', True),
                                 ('folded by the same button', '#help-show', False),
                                 ('folded after a reload', 'reload', False)):
            with self.subTest(what):
                if tap == 'reload' or tap is None:
                    self.reload()
                    self.help_decided()
                else:
                    self.tap(tap)
                    self.help_decided()  # and the choice kept
                self.assertEqual(help_state(), [shown, 'true' if shown else 'false'])
                if shown:
                    # It says how to open, save and leave, and gives the keys of both screens.
                    text = self.d.execute_script('return document.getElementById("help").innerText')
                    for words in ('Open', 'END', 'Leave the screen', 'Selection screen', 'Record edit screen',
                                  'PgUp, PgDn'):
                        self.assertIn(words, text)

    def test_the_page_says_what_it_is(self):
        self.load()
        version = self.d.execute_script('return document.querySelector("h1 .version").textContent')
        with open(os.path.join(os.path.dirname(ARGS.demo), '..', 'CMakeLists.txt')) as f:
            self.assertIn(f'project(rastedit VERSION {version} ', f.read())
        self.assertEqual(self.d.title, f'rastedit {version}: edit RAST.DAT in the browser')
        self.assertIn('RAST.DAT', self.d.execute_script('return document.getElementById("what").textContent'))


class Picture(TouchSession):
    """The README's second picture: the page on a phone, the demo file open
    on the edit screen of its second American record, the help folded, the
    on-screen keys under the screen. --picture OUT writes it to OUT (the
    target page_picture)."""

    def test_the_picture_shows_the_page_on_a_phone(self):
        self.emulate(PHONE)
        self.start_with_nothing_kept()
        self.keep_help_folded()
        self.reload()
        self.open_fixture('demo')
        for key in ('ArrowDown', 'Enter'):
            self.tap(f'#touch-keys [data-key="{key}"]')
            self.wait_idle()
        self.after_the_layout()
        png = base64.b64decode(self.d.execute_cdp_cmd('Page.captureScreenshot', {'format': 'png'})['data'])
        out = ARGS.picture or os.path.join(self.tmp, 'page-phone.png')
        with open(out, 'wb') as f:
            f.write(png)
        width, height, pixel = driver.png_pixels(png)
        self.assertEqual([width, height], [PHONE[0] * 2, PHONE[1] * 2])
        # The edit screen of an American record (blue), and the keys under it.
        r = self.d.execute_script('const r = document.getElementById("screen").getBoundingClientRect();'
                                  'return [r.left, r.top, r.width, r.height];')
        self.assertEqual(pixel(int(2 * (r[0] + r[2] * 0.5)), int(2 * (r[1] + r[3] * 0.95))), (0, 0, 170))
        keys = self.d.execute_script('return document.getElementById("touch-keys").getBoundingClientRect().top')
        self.assertGreaterEqual(keys, r[1] + r[3])


def load_tests(loader, tests, pattern):
    return unittest.TestSuite(driver.cases_of_the_browser(tests))


if __name__ == '__main__':
    test_web_page.main(picture=Picture)
