#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web page against its limit, a plain-JavaScript page that draws the
same 40x25 grid from the same cell bytes (bench/baseline_page.html), in one
run of headless Chromium, the pages taking turns, at each CPU rate asked
(DevTools' Emulation.setCPUThrottlingRate: 6 is a low-end phone):

- open to first frame: the page's script ready (its wasm compiled and the
  editor started), plus the data opened to its first frame drawn;
- key to frame: Down on the selection screen to the frame drawn (median);
- the page's size, and gzipped (-9).

Then the cost of an edit key (a letter, then Backspace, in a record's name:
each one changes the data, which the page keeps), key to the editor waiting
for the next key, on the demo file and on files with 20 MB and 200 MB after
their trailer (median and slowest).

Prints markdown tables with each figure and its ratio to the limit.
  page_bench.py --page build/web/rastedit.html --probe build/tests/session_probe --demo demo/RAST.DAT
With --before OTHER.html, another build of the page (an older one) takes
its turns too, and gets columns of its own: before and after in one run.
"""
import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys


def browser(tmp):
    o = Options()
    for a in ('--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--disable-quic', '--window-size=1000,800',
              '--user-data-dir=' + os.path.join(tmp, 'profile')):
        o.add_argument(a)
    if os.geteuid() == 0:
        o.add_argument('--no-sandbox')
    o.binary_location = '/usr/bin/chromium'
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=o)


def wait(d, script, limit=120):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if d.execute_script(script):
            return
    sys.exit(f'page_bench: the page did not get ready within {limit} s')


def measure(d, url, data, keys):
    d.get(url)
    wait(d, 'return !!(window.rastedit && window.rastedit.times.ready)')
    d.execute_script('window.rastedit.openBytes("RAST.DAT", arguments[0])', data)
    wait(d, 'return window.rastedit.times.firstFrame > 0 && window.rastedit.idle()')
    t = d.execute_script('return window.rastedit.times')
    first = t['ready'] + (t['firstFrame'] - t['open'])
    per_key = []
    body = d.find_element('tag name', 'body')
    for _ in range(keys):
        ActionChains(d).send_keys_to_element(body, Keys.ARROW_DOWN).perform()
        wait(d, 'const t = window.rastedit.times; return t.frame >= t.key && window.rastedit.idle()')
        t = d.execute_script('return window.rastedit.times')
        per_key.append(t['frame'] - t['key'])
    return first, statistics.median(per_key)


def edit_keys(d, url, path, keys):
    """Key to the next wait of each edit key, with the file at `path` open."""
    d.get(url)
    wait(d, 'return !!(window.rastedit && window.rastedit.times.ready)')
    d.execute_script('localStorage.clear()')
    # A page from before times.wait: the same time, taken around its call.
    d.execute_script('''
        const t = window.rastedit.times;
        if (!('wait' in t)) {
          t.wait = 0;
          const next = Module.page.nextEvent;
          Module.page.nextEvent = function () { t.wait = performance.now(); return next.apply(this, arguments); };
        }''')
    d.find_element('id', 'file').send_keys(path)
    # The file read, opened and its first frame drawn (the start screen's
    # came before it).
    wait(d, 'const t = window.rastedit.times; return t.open > 0 && t.firstFrame > t.open && window.rastedit.idle()')
    body = d.find_element('tag name', 'body')
    ActionChains(d).send_keys_to_element(body, Keys.ENTER).perform()
    wait(d, 'return window.rastedit.idle()')
    got = []
    for k in range(keys):
        ActionChains(d).send_keys_to_element(body, 'o' if k % 2 == 0 else Keys.BACKSPACE).perform()
        wait(d, 'const t = window.rastedit.times; return t.wait >= t.key && window.rastedit.idle()')
        t = d.execute_script('return window.rastedit.times')
        got.append(t['wait'] - t['key'])
    d.execute_script('localStorage.clear()')
    return got


def with_tail(tmp, demo, size):
    path = os.path.join(tmp, f'tail{size >> 20}MB.DAT')
    with open(path, 'wb') as f:
        f.write(demo)
        block = bytes(range(256)) * 4096
        for _ in range(size // len(block)):
            f.write(block)
    return path


def main():
    p = argparse.ArgumentParser()
    for a in ('--page', '--probe', '--demo'):
        p.add_argument(a, required=True)
    p.add_argument('--before', help='another build of the page, measured in the same turns')
    p.add_argument('--rounds', type=int, default=5)
    p.add_argument('--keys', type=int, default=20)
    p.add_argument('--cpu', type=float, nargs='+', default=[1, 6], help='CPU throttling rates')
    p.add_argument('--edit-keys', type=int, default=10)
    args = p.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        cells = subprocess.run([args.probe, '--cells', args.demo], capture_output=True, text=True,
                               check=True).stdout.strip()
        with open(os.path.join(here, 'baseline_page.html'), encoding='utf-8') as f:
            baseline = f.read().replace('CELLS_HEX', cells)
        limit = os.path.join(tmp, 'baseline.html')
        with open(limit, 'w', encoding='utf-8') as f:
            f.write(baseline)
        with open(args.demo, 'rb') as f:
            demo = f.read()
        data = list(demo)
        pages = {'page': 'file://' + os.path.abspath(args.page), 'limit': 'file://' + limit}
        files = {'page': args.page, 'limit': limit}
        if args.before:
            pages['before'] = 'file://' + os.path.abspath(args.before)
            files['before'] = args.before
        got = {(rate, k): ([], []) for rate in args.cpu for k in pages}
        edits = {}
        d = browser(tmp)
        try:
            for rate in args.cpu:
                d.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': rate})
                for _ in range(args.rounds):
                    for name, url in pages.items():
                        first, key = measure(d, url, data, args.keys)
                        got[(rate, name)][0].append(first)
                        got[(rate, name)][1].append(key)
            d.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': 1})
            demo_path = os.path.join(tmp, 'RAST.DAT')
            with open(demo_path, 'wb') as f:
                f.write(demo)
            cases = [('demo file', demo_path), ('20 MB tail', with_tail(tmp, demo, 20 << 20)),
                     ('200 MB tail', with_tail(tmp, demo, 200 << 20))]
            for name in [n for n in ('before', 'page') if n in pages]:
                for what, path in cases:
                    # The page before kept the whole file on every key: with
                    # 200 MB it did not answer a key in 20 s.
                    if name == 'page' or what != '200 MB tail':
                        print(f'page_bench: edit keys of {name} on the {what}', file=sys.stderr)
                        edits[(name, what)] = edit_keys(d, pages[name], path, args.edit_keys)
        finally:
            d.quit()
        size = {}
        for name, path in files.items():
            with open(path, 'rb') as f:
                raw = f.read()
            size[name] = (len(raw), len(gzip.compress(raw, 9)))

    cols = ['before', 'page'] if args.before else ['page']

    def row(what, key, unit, fmt):
        cells = []
        for c in cols:
            cells += [f'{fmt.format(key(c))} {unit}', f'{key(c) / key("limit"):.2f}']
        print(f'| {what} | ' + ' | '.join(cells) + f' | {fmt.format(key("limit"))} {unit} |')

    heads = {'before': 'Before', 'page': 'Page'}
    print('| Figure | ' + ' | '.join(f'{heads[c]} | Ratio' for c in cols) + ' | Limit (plain JS) |')
    print('|---|' + '---|---|' * len(cols) + '---|')
    for rate in args.cpu:
        at = f', CPU {rate:g}x' if len(args.cpu) > 1 else ''
        row(f'open to first frame (median of {args.rounds}{at})',
            lambda c: statistics.median(got[(rate, c)][0]), 'ms', '{:.1f}')
        row(f'key to frame (median of {args.rounds} rounds of {args.keys} keys{at})',
            lambda c: statistics.median(got[(rate, c)][1]), 'ms', '{:.2f}')
    row('page size', lambda c: size[c][0], 'bytes', '{:d}')
    row('page size, gzip -9', lambda c: size[c][1], 'bytes', '{:d}')
    print()
    print(f'Edit keys (a letter, then Backspace, in a name; {args.edit_keys} keys), key to the next wait:')
    print()
    print('| File | ' + ' | '.join(f'{heads[c]}: median | slowest | against the demo file' for c in cols) + ' |')
    print('|---|' + '---|---|---|' * len(cols))
    for what in ('demo file', '20 MB tail', '200 MB tail'):
        cells = []
        for c in cols:
            if (c, what) not in edits:
                cells += ['not measured'] * 3
                continue
            ms = edits[(c, what)]
            base = statistics.median(edits[(c, 'demo file')])
            cells += [f'{statistics.median(ms):.2f} ms', f'{max(ms):.1f} ms', f'{statistics.median(ms) / base:.2f}']
        print(f'| {what} | ' + ' | '.join(cells) + ' |')


if __name__ == '__main__':
    main()
