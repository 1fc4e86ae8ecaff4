#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web page against its limit, a plain-JavaScript page that draws the
same 40x25 grid from the same cell bytes (bench/baseline_page.html), in one
run of headless Chromium, the two pages taking turns:

- open to first frame: the page's script ready (its wasm compiled and the
  editor started), plus the data opened to its first frame drawn;
- key to frame: Down on the selection screen to the frame drawn (median);
- the page's size, and gzipped (-9).

Prints a markdown table with each figure and its ratio to the limit.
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


def wait(d, script):
    for _ in range(2000):
        if d.execute_script(script):
            return
    sys.exit('page_bench: the page did not get ready')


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


def main():
    p = argparse.ArgumentParser()
    for a in ('--page', '--probe', '--demo'):
        p.add_argument(a, required=True)
    p.add_argument('--before', help='another build of the page, measured in the same turns')
    p.add_argument('--rounds', type=int, default=5)
    p.add_argument('--keys', type=int, default=20)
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
            data = list(f.read())
        pages = {'page': 'file://' + os.path.abspath(args.page), 'limit': 'file://' + limit}
        files = {'page': args.page, 'limit': limit}
        if args.before:
            pages['before'] = 'file://' + os.path.abspath(args.before)
            files['before'] = args.before
        got = {k: ([], []) for k in pages}
        d = browser(tmp)
        try:
            for _ in range(args.rounds):
                for name, url in pages.items():
                    first, key = measure(d, url, data, args.keys)
                    got[name][0].append(first)
                    got[name][1].append(key)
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
    row('open to first frame (median of %d)' % args.rounds, lambda c: statistics.median(got[c][0]), 'ms', '{:.1f}')
    row('key to frame (median of %d rounds of %d keys)' % (args.rounds, args.keys),
        lambda c: statistics.median(got[c][1]), 'ms', '{:.2f}')
    row('page size', lambda c: size[c][0], 'bytes', '{:d}')
    row('page size, gzip -9', lambda c: size[c][1], 'bytes', '{:d}')


if __name__ == '__main__':
    main()
