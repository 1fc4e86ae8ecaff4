#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a screen reader gets of the web page, in headless Chromium, read
from its accessibility tree (the DevTools protocol's
Accessibility.getFullAXTree): the screen a named application (so that a
screen reader hands it the keys), the words after each key in a polite live
region, the page's messages in its status, and a name for every button and
file input.

Same command line as test_web_page.py.
"""
import unittest

import test_web_page
import web_page_driver as driver

# Key sessions on the demo file: (what, steps), each step (keys, the words
# the live region holds after them). A step whose words are None changes
# nothing for the user: its one key says nothing, and the region keeps what
# it held.
SESSIONS = [
    ('the panes: the record highlighted, its place, the pane as the focus moves', [
        ([], 'American, GUEDEOLEIS, 1 of 20'),
        (['ArrowDown', 'ArrowDown'], 'PUANKIAPIERE, 3 of 20'),
        (['ArrowUp'], 'SIENSTIE, 2 of 20'),
        (['Tab'], 'Soviet, TREAXGRAI, 1 of 21'),
        (['PageUp'], None),
        (['Tab'], 'END, Enter saves'),
        (['ArrowDown'], None),
        (['Tab'], 'American, SIENSTIE, 2 of 20'),
        (['ArrowUp'], 'GUEDEOLEIS, 1 of 20'),
    ]),
    ('a record edited: its fields, a number and a name as they are typed, back to the list', [
        # The file opened again, at the place the last one was left: the
        # place is said whole, as at every opening.
        ([], 'American, GUEDEOLEIS, 1 of 20'),
        (['ArrowDown', 'ArrowDown', 'Enter'], 'Editing American 3, name PUANKIAPIERE'),
        (['Tab'], 'PROGRAM COST 44'),
        (['Tab'], 'UNIT COST 11'),
        (['9'], 'new number 9'),
        (['9'], '99'),
        (['9'], '999, no more digits'),
        (['9'], None),
        (['Backspace'], '99'),
        (['9'], '999, no more digits'),
        # One byte holds 231: the figure reads -25.
        (['Enter'], 'UNIT COST -25, 999 does not fit'),
        (['x'], None),
        (['-'], 'new number minus'),
        (['7'], '-7'),
        (['Enter'], 'UNIT COST -7'),
        (['ShiftTab', 'ShiftTab'], 'name PUANKIAPIERE'),
        (['k'], 'new name K'),
        (['o'], 'KO'),
        (['Backspace'], 'K'),
        (['Backspace'], 'empty'),
        (['r', 'a', 'Enter'], 'name RA'),
        (['ShiftTab'], 'END, Enter goes back'),
        (['Enter'], 'American, RA, 3 of 20'),
    ]),
]


class Speech(driver.PageSession):

    def tree(self):
        return self.d.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']

    @staticmethod
    def props(node):
        return {p['name']: p['value'].get('value') for p in node.get('properties', [])}

    def ax_of(self, selector):
        """The accessibility node of the element `selector` picks."""
        obj = self.d.execute_cdp_cmd('Runtime.evaluate', {'expression': f'document.querySelector({selector!r})'})
        return self.d.execute_cdp_cmd('Accessibility.getPartialAXTree', {
            'objectId': obj['result']['objectId'], 'fetchRelatives': False})['nodes'][0]

    def live_text(self, element_id):
        """The text the live region with this id holds, as the accessibility tree has it."""
        nodes = self.tree()
        by_id = {n['nodeId']: n for n in nodes}
        region = self.ax_of('#' + element_id)
        found = [n for n in nodes if n.get('backendDOMNodeId') == region.get('backendDOMNodeId')]
        self.assertEqual(len(found), 1, f'#{element_id} is not in the accessibility tree')
        text, todo = [], list(found[0].get('childIds', []))
        while todo:
            n = by_id.get(todo.pop(0))
            if not n:
                continue
            if n.get('role', {}).get('value') in ('StaticText', 'text'):
                text.append(n.get('name', {}).get('value', ''))
            todo = list(n.get('childIds', [])) + todo
        return ''.join(text)

    def setUp(self):
        self.d.execute_cdp_cmd('Accessibility.enable', {})
        self.load()

    def test_the_screen_is_a_named_application_and_its_words_a_polite_live_region(self):
        screen = self.ax_of('#screen')
        self.assertEqual(screen['role']['value'], 'application')
        self.assertEqual(screen['name']['value'], 'rastedit screen, 40 by 25')
        self.assertTrue(self.props(screen).get('focusable'))
        spoken = self.props(self.ax_of('#spoken'))
        self.assertEqual(spoken.get('live'), 'polite')
        self.assertEqual(spoken.get('atomic'), True)
        # The messages of the page: its status, a polite live region too.
        status = self.ax_of('#status')
        self.assertEqual(status['role']['value'], 'status')
        self.assertEqual(self.props(status).get('live'), 'polite')
        # Said once, not shown: the region takes no room on the page.
        box = self.d.execute_script('const r = document.getElementById("spoken").getBoundingClientRect();'
                                    'return [r.width, r.height];')
        self.assertLessEqual(max(box), 1)

    def test_every_button_and_file_input_has_a_name(self):
        # The hidden ones too, as they are when they show; those this
        # window's layout leaves out (the on-screen keys of a wide window)
        # are checked where they show, in test_web_page_touch.py.
        controls = self.d.execute_script('''
            const all = Array.from(document.querySelectorAll('button, input[type=file], [role=button]'));
            all.forEach((e) => { e.hidden = false; });
            const shown = all.filter((e) => e.getClientRects().length);
            shown.forEach((e, i) => { e.dataset.nameCheck = i; });
            return shown.map((e) => [e.id || e.outerHTML.slice(0, 60), e.type === 'file']);''')
        self.assertGreater(len(controls), 10)
        for i, (control, is_file) in enumerate(controls):
            with self.subTest(control):
                node = self.ax_of(f'[data-name-check="{i}"]')
                self.assertFalse(node.get('ignored'), control)
                name = node.get('name', {})
                self.assertNotEqual(name.get('value', '').strip(), '', control)
                if is_file:
                    # Not only the browser's own words on its button ("Choose File").
                    source = next(s for s in name['sources'] if 'value' in s and not s.get('superseded'))
                    self.assertNotEqual(source.get('attribute'), 'value', control)

    def test_the_words_after_each_key(self):
        # Before a file: the waiting screen's own words.
        self.assertEqual(self.d.execute_script('return window.rastedit.said()'),
                         ['OPEN RAST.DAT, OR DROP IT HERE'])
        for what, steps in SESSIONS:
            with self.subTest(what):
                self.open_fixture('demo')
                held = None
                for keys, words in steps:
                    if keys:
                        self.type_keys(keys)
                    said = self.d.execute_script('return window.rastedit.said()')
                    where = f'after {keys}'
                    if words is None:
                        self.assertEqual(len(keys), 1)
                        self.assertEqual(said, [], where)
                    else:
                        self.assertTrue(said, where)
                        self.assertEqual(said[-1], words, where)
                        held = words
                    self.assertEqual(self.live_text('spoken'), held, where)

    def test_after_end_the_start_is_said_and_the_save_in_the_status(self):
        self.open_fixture('demo')
        self.type_keys(['Tab', 'Tab'])
        self.d.execute_script('window.rastedit.said()')
        self.type_keys(['Enter'])
        self.downloaded('RAST.DAT')
        self.wait('the save said', lambda: self.status().startswith('Saved:'))
        self.assertTrue(self.live_text('status').startswith('Saved: downloaded as RAST.DAT'))
        self.assertEqual(self.d.execute_script('return window.rastedit.said()'), ['American, GUEDEOLEIS, 1 of 20'])

    def test_a_file_that_cannot_be_loaded_is_said_in_the_status(self):
        self.d.execute_script('window.rastedit.openHandle({name: "RAST.DAT", '
                              'getFile: () => Promise.reject(new Error("gone"))})')
        self.wait('the message', lambda: 'gone' in self.status())
        # (The accessibility tree drops the message's trailing space, as a line shows it.)
        self.assertEqual(self.live_text('status'),
                         'FILE RAST.DAT NOT FOUND BE SURE PROGRAM IS GAMEDAT DIRECTORY\nRAST.DAT: gone')
        self.assertEqual(self.live_text('spoken'), 'OPEN RAST.DAT, OR DROP IT HERE')


def load_tests(loader, tests, pattern):
    return unittest.TestSuite(driver.cases_of_the_browser(tests))


if __name__ == '__main__':
    test_web_page.main()
