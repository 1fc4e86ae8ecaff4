#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Kept edits in the browser: across tabs, and of large files.

Tabs (headless Chromium): each row of
TABLE is tabs that open the demo file and edit it, take each other's kept
edits, save, discard and crash (the DevTools protocol's Page.crash) in some
order. After every step a tab that only watches (O) must show what the page
promises: an entry held by a live tab is "open in another tab", with no
button to edit or discard it; an entry whose tab is gone is offered with its
buttons; a saved or discarded entry is gone; and each entry kept holds the
bytes END would save after every edit made on it (session_probe's).

Large: the bytes after the trailer are kept once, in IndexedDB, and each key
writes only the bytes before them; a write the browser refuses is said once
and not tried again on every key; a tail the browser does not keep is said,
and END then saves the file without it.

Same command line as test_web_page.py.
"""
import itertools
import os
import unittest

import test_web_page
import web_page_driver as driver
from web_page_driver import probe_save

# Each tab's edit, from the start of the selection screen back to it: a new
# name for the first American record.
EDIT = {t: ['Enter', a, b, 'Enter', 'ShiftTab', 'Enter'] for t, a, b in
        (('A', 'z', 'a'), ('B', 'v', 'o'), ('C', 'q', 'u'))}
END_AT_ONCE = driver.END_AT_ONCE

# Steps: ('edit', T): T (a new tab unless it is open) edits what it has
# open, or opens the demo file first; ('take', T, U): T answers "Edit them"
# to the entry U last had; ('save', T): END in T; ('crash', T); ('discard',
# T, U): T answers "Discard them" to U's entry.
def every_order(tabs, fates):
    return [(f'{"+".join(tabs)} edit, then {", ".join(f"{t} {f}" for t, f in zip(order, fate))}',
             [('edit', t) for t in tabs] + [(f, t) for t, f in zip(order, fate)])
            for fate in fates for order in itertools.permutations(tabs)]


TABLE = (
    # Two tabs, each on its own entry of the same file: every fate in every order.
    every_order('AB', itertools.product(('save', 'crash'), repeat=2))
    # Three tabs, a save and two crashes in every order.
    + every_order('ABC', [('save', 'crash', 'crash')])[:3]
    + [
        # The case of two tabs on one entry: B takes A's entry after A's
        # crash, C (its own file open) is shown it held; B's save removes
        # only that entry; C's crash leaves C's offered.
        ('a save in one tab leaves another tab\'s entry',
         [('edit', 'A'), ('crash', 'A'), ('take', 'B', 'A'), ('edit', 'C'), ('edit', 'B'), ('save', 'B'),
          ('crash', 'C')]),
        ('an entry taken, edited and crashed is offered again and taken by a third tab',
         [('edit', 'A'), ('crash', 'A'), ('take', 'B', 'A'), ('edit', 'B'), ('crash', 'B'), ('take', 'C', 'B'),
          ('edit', 'C'), ('save', 'C')]),
        ('an entry discarded once its tab crashed; the others stay',
         [('edit', 'A'), ('edit', 'B'), ('edit', 'C'), ('crash', 'C'), ('discard', 'B', 'C'), ('save', 'A'),
          ('crash', 'B')]),
    ])


def fixture_bytes(t, name):
    with open(t.fixtures[name], 'rb') as f:
        return f.read()


class Tabs(driver.PageSession):

    def test_every_edit_in_any_tab_is_saved_or_offered_back(self):
        for what, steps in TABLE:
            with self.subTest(what):
                self.run_row(steps)

    def test_a_tab_that_hears_nothing_from_the_others_still_shows_every_entry(self):
        # The other tabs' messages (the channel's, the storage event's) may
        # not arrive: here none does, and the watching tab still shows what
        # every row of the table promises.
        for what, steps in (TABLE[0], TABLE[-3]):
            with self.subTest(what):
                self.run_row(steps, mute=True)

    def run_row(self, steps, mute=False):
        self.mute = mute
        self.start_row()
        tabs = {}      # name -> {'handle', 'key', 'alive'}
        entries = {}   # key -> {'bytes': what END saves, 'holder': tab name or None, 'gone': bool}
        for step in steps:
            act, t = step[0], step[1]
            with self.subTest(step=step):
                if act == 'edit':
                    if t not in tabs:
                        self.new_tab(tabs, t)
                        self.open_fixture('demo')
                        tabs[t]['key'] = self.d.execute_script('return window.rastedit.keptKey()')
                    key = tabs[t]['key']
                    before = entries[key]['bytes'] if key in entries else fixture_bytes(self, 'demo')
                    self.use(tabs, t)
                    self.type_keys(EDIT[t])
                    # The entry holds the last key's bytes once the tab says
                    # they are kept: its last write may still be under way.
                    self.wait_kept()
                    entries[key] = {'bytes': self.probe_from(before, EDIT[t]), 'holder': t, 'gone': False}
                elif act == 'take':
                    key = tabs[step[2]]['key']
                    if t not in tabs:
                        self.new_tab(tabs, t)
                    self.use(tabs, t)
                    self.wait_offer(key, 'restore').click()
                    self.wait('the entry open', lambda: self.d.execute_script(
                        'return window.rastedit.keptKey()') == key and self.d.execute_script(
                        'return window.rastedit.idle()'))
                    self.wait_idle()
                    old = tabs[t].get('key')
                    if old in entries and entries[old]['holder'] == t:
                        entries[old]['holder'] = None
                    tabs[t]['key'] = key
                    entries[key]['holder'] = t
                elif act == 'save':
                    self.use(tabs, t)
                    self.type_keys(END_AT_ONCE)
                    self.assertEqual(self.downloaded('RAST.DAT'), entries[tabs[t]['key']]['bytes'])
                    entries[tabs[t]['key']]['gone'] = True
                elif act == 'crash':
                    self.use(tabs, t)
                    try:
                        self.d.execute_cdp_cmd('Page.crash', {})
                    except Exception:  # the tab's answer is that it crashed
                        pass
                    tabs[t]['alive'] = False
                    for e in entries.values():
                        if e['holder'] == t:
                            e['holder'] = None
                elif act == 'discard':
                    key = tabs[step[2]]['key']
                    self.use(tabs, t)
                    self.wait_offer(key, 'discard').click()
                    entries[key]['gone'] = True
                self.check(tabs, entries)
        self.end_row(tabs)

    # --- the tabs
    def start_row(self):
        self.start_with_nothing_kept()
        self.observer = self.d.current_window_handle

    def new_tab(self, tabs, t):
        self.d.switch_to.new_window('tab')
        tabs[t] = {'handle': self.d.current_window_handle, 'alive': True}
        self.load()
        if self.mute:
            self.d.execute_script('''
                BroadcastChannel.prototype.postMessage = () => {};
                const setItem = Storage.prototype.setItem;
                Storage.prototype.setItem = function (key, value) {
                  if (key !== 'rastedit.tabs') setItem.call(this, key, value);
                };''')

    def use(self, tabs, t):
        self.assertTrue(tabs[t]['alive'], f'tab {t} crashed before')
        self.d.switch_to.window(tabs[t]['handle'])

    def end_row(self, tabs):
        for t in tabs.values():
            self.d.switch_to.window(t['handle'])
            try:
                self.d.close()
                self.d.accept_prompt()
            except Exception:  # a crashed tab, or one closed without asking
                pass
        self.d.switch_to.window(self.observer)

    # --- what the watching tab shows
    def offer_states(self):
        """{key: 'elsewhere' | 'offered'} of the entries the page lists."""
        return self.d.execute_script('''
            const out = {};
            if (document.getElementById('recovered').hidden) return out;
            for (const li of document.querySelectorAll('#kept li'))
              out[li.dataset.key] = li.classList.contains('elsewhere') ? 'elsewhere'
                : (li.querySelector('.restore') && li.querySelector('.discard') ? 'offered' : 'broken');
            return out;''')

    def check(self, tabs, entries):
        self.d.switch_to.window(self.observer)
        want = {k: ('elsewhere' if e['holder'] and tabs[e['holder']]['alive'] else 'offered')
                for k, e in entries.items() if not e['gone']}
        self.wait(f'the offers {want}', lambda: self.offer_states() == want)
        kept = self.kept_entries()
        self.assertEqual(sorted(kept), sorted(want))
        for k in want:
            self.assertEqual(kept[k]['tail'], 0)
            self.assertEqual(kept[k]['records'], entries[k]['bytes'], k)

    def wait_offer(self, key, button):
        return self.wait(f'the offer of {key}', lambda: self.d.find_elements(
            'css selector', f'#kept li[data-key="{key}"] .{button}') or None)[0]

    def probe_from(self, data, keys):
        path = os.path.join(self.tmp, 'from.DAT')
        with open(path, 'wb') as f:
            f.write(data)
        return probe_save(path, keys + END_AT_ONCE, os.path.join(self.tmp, 'to.DAT'))


# An edit of the first American record, back on the selection screen.
EDIT_A_NAME = ['Enter', 'z', 'o', 'r', 'a', 'Enter', 'ShiftTab', 'Enter']

# Counts the page's writes of kept edits from now on, in IndexedDB and in
# localStorage: each entry's records (their length) and each tail (its
# size); with refuse, each write of that kind throws as a full storage does.
COUNT_WRITES = '''
    const refuse = arguments[0];
    window.writes = {entries: [], tails: [], local: []};
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (key.startsWith('rastedit.edits')) window.writes.local.push(String(value).length);
      return setItem.call(this, key, value);
    };
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, key) {
      const kind = this.name === 'tails' ? 'tails' : 'entries';
      window.writes[kind].push(kind === 'tails' ? value.size : value.records.length);
      if (refuse === kind) throw new DOMException('the quota is full', 'QuotaExceededError');
      return put.call(this, value, key);
    };'''


class Large(driver.PageSession):

    def file_with_tail(self, size):
        """The demo file with `size` bytes after its trailer."""
        path = os.path.join(self.tmp, f'TAIL{size}.DAT')
        with open(path, 'wb') as f:
            f.write(fixture_bytes(self, 'demo'))
            f.write((bytes(range(256)) * (size // 256 + 1))[:size])
        self.addCleanup(os.remove, path)
        return path

    def pick_file(self, path):
        was = self.d.execute_script('return window.rastedit.keptKey()')
        self.d.find_element('id', 'file').send_keys(path)
        self.wait('the file to open', lambda: self.d.execute_script(
            'return window.rastedit.keptKey() !== arguments[0] && window.rastedit.idle()', was))

    def reopen_kept(self):
        self.reload()
        self.wait('the offer', lambda: self.d.find_elements('css selector', '#kept li .restore') or None)[0].click()
        self.wait('the kept edits open', lambda: 'kept edits of' in self.status())
        self.wait_idle()

    def start(self):
        self.start_with_nothing_kept()

    def test_a_large_tail_is_kept_once_and_each_key_writes_only_the_records(self):
        size = 20 << 20
        path = self.file_with_tail(size)
        expected = probe_save(path, EDIT_A_NAME + END_AT_ONCE, os.path.join(self.tmp, 'expected'))
        self.start()
        self.d.execute_script(COUNT_WRITES, None)
        self.pick_file(path)
        self.type_keys(EDIT_A_NAME)
        self.wait_kept()
        writes = self.d.execute_script('return window.writes')
        self.assertEqual(writes['tails'], [size])
        self.assertTrue(writes['entries'], 'no edit was kept')
        self.assertLess(max(writes['entries']), 4000)  # the records' bytes, not the file's
        self.assertEqual(writes['local'], [])
        self.assertEqual(self.d.execute_async_script('''
            const done = arguments[0];
            const r = indexedDB.open('rastedit');
            r.onsuccess = () => {
              const q = r.result.transaction('tails').objectStore('tails').getAll();
              q.onsuccess = () => { done(q.result.map((b) => b.size)); r.result.close(); };
            };'''), [size])
        self.reopen_kept()
        self.assertEqual(self.save_at_once(), expected)

    def test_a_refused_write_is_said_once_and_not_tried_on_every_key(self):
        self.start()
        self.d.execute_script(COUNT_WRITES, 'entries')
        self.open_fixture('demo')
        self.type_keys(EDIT_A_NAME + ['Enter', 'v', 'Enter', 'ShiftTab', 'Enter'])
        self.wait('the page to say it', lambda: self.kept() == 'refused')
        self.assertEqual(len(self.d.execute_script('return window.writes.entries')), 1)
        self.assertIn('The edits cannot be kept in this browser', self.status())
        self.assertIn('the quota is full', self.status())
        # Leaving still asks: the edits are not kept anywhere.
        self.assertTrue(self.leaving_asks())
        # Another file opened tries again, once.
        self.open_fixture('trailing')
        self.type_keys(['Tab', 'Enter', 'q', 'Enter'])
        self.wait('the page to say it', lambda: self.kept() == 'refused')
        self.assertEqual(len(self.d.execute_script('return window.writes.entries')), 2)

    def test_a_tail_the_browser_does_not_keep_is_said_and_left_out(self):
        size = 4096
        path = self.file_with_tail(size)
        full = probe_save(path, EDIT_A_NAME + END_AT_ONCE, os.path.join(self.tmp, 'expected'))
        self.start()
        self.d.execute_script(COUNT_WRITES, 'tails')
        self.pick_file(path)
        self.wait('the message', lambda: 'bytes after the trailer' in self.status())
        self.assertIn(f'The {size} bytes after the trailer of TAIL{size}.DAT cannot be kept', self.status())
        self.type_keys(EDIT_A_NAME)
        self.reopen_kept()
        self.assertIn(f'not the {size} bytes after its trailer', self.status())
        self.assertEqual(self.save_at_once(), full[:-size])


def load_tests(loader, tests, pattern):
    return unittest.TestSuite(driver.cases_of_the_browser(tests))


if __name__ == '__main__':
    test_web_page.main()
