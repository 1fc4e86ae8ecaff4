#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Puts the page together: the HTML shell with its markers replaced by the
style sheet, the compiled editor's wasm as base64 text (a script element of
data, not of code: the HTML parser reads it, the page script decodes it), the
page script and the compiled JavaScript; then, after all that the first
screen needs, rastdat's program (its wasm gzipped, then base64, and its
script), which the page loads when a button first needs it: gzipped, the
text the parser reads after the editor's script is some 60 % smaller, and
the page decompresses it (DecompressionStream) only when it is needed. The
gzip stream holds no name and no time, at a fixed level, so the page stays
the same bytes from build to build. The page script is the scripts of
web/js/, one per job, joined in the order given into one strict closure.
The shell's @VERSION@ is the program's version, and its help shows the
keys of both screens as the README's first two tables under "## Keys" give
them (the README is where they are written).

  assemble.py --shell shell.html --css page.css --page-js js/page.js js/opening.js ... \\
      --module-js rastedit_page.js --wasm rastedit_page.wasm \\
      --rastdat-js rastdat_page.js --rastdat-wasm rastdat_page.wasm \\
      --version 1.2.3 --readme README.md --out rastedit.html

A script that holds "</script" would end its element early, so none may.
(Emscripten runs on Python, so the page's build has it.)
"""
import argparse
import base64
import gzip
import html
import re
import sys

MARKERS = {'css': '/* PAGE STYLES */', 'wasm': '/* WASM BASE64 */', 'page_js': '// PAGE SCRIPT',
           'module_js': '// MODULE SCRIPT', 'rastdat_wasm': '/* RASTDAT WASM BASE64 */',
           'rastdat_js': '// RASTDAT SCRIPT', 'key_tables': '<!-- KEY TABLES -->'}


def inline(text):
    """A table cell's Markdown as HTML: its `code` spans, the rest as text."""
    parts = text.split('`')
    return ''.join(f'<code>{html.escape(p)}</code>' if i % 2 else html.escape(p) for i, p in enumerate(parts))


def key_tables(readme):
    """The first two tables of the README's "## Keys", each under the line
    before it (its caption, "Selection screen:"), as HTML."""
    m = re.search(r'^## Keys\n(.*?)(?=^## )', readme, re.M | re.S)
    tables = re.findall(r'^([^|\n][^\n]*):\n\n((?:\|[^\n]*\|\n)+)', m.group(1) if m else '', re.M)
    if len(tables) < 2:
        sys.exit('assemble.py: the README has no two tables of keys under "## Keys"')
    out = []
    for caption, table in tables[:2]:
        rows = [[c.strip() for c in line.strip()[1:-1].split('|')] for line in table.splitlines()]
        head, body = rows[0], rows[2:]  # rows[1] is the |---| line
        out.append(f'<h3>{inline(caption)}</h3>\n<table>\n<tr>' + ''.join(f'<th>{inline(c)}</th>' for c in head) +
                   '</tr>\n' + ''.join('<tr>' + ''.join(f'<td>{inline(c)}</td>' for c in r) + '</tr>\n' for r in body) +
                   '</table>')
    return '\n'.join(out)


def main():
    p = argparse.ArgumentParser()
    for a in ('--shell', '--css', '--module-js', '--wasm', '--rastdat-js', '--rastdat-wasm', '--version', '--readme',
              '--out'):
        p.add_argument(a, required=True)
    p.add_argument('--page-js', nargs='+', required=True)
    a = p.parse_args()
    with open(a.shell, encoding='utf-8') as f:
        page = f.read().replace('@VERSION@', html.escape(a.version))
    parts = {}
    with open(a.readme, encoding='utf-8') as f:
        parts['key_tables'] = key_tables(f.read())
    for part in ('css', 'module_js', 'rastdat_js'):
        with open(getattr(a, part), encoding='utf-8') as f:
            parts[part] = f.read()
    scripts = []
    for path in a.page_js:
        with open(path, encoding='utf-8') as f:
            scripts.append(f.read())
        if '</script' in scripts[-1].lower():
            sys.exit(f'assemble.py: {path} holds "</script": it cannot be inlined')
    for part in ('module_js', 'rastdat_js'):
        if '</script' in parts[part].lower():
            sys.exit(f'assemble.py: {getattr(a, part)} holds "</script": it cannot be inlined')
    parts['page_js'] = "(function () {\n'use strict';\n" + '\n'.join(scripts) + '})();\n'
    with open(a.wasm, 'rb') as f:
        parts['wasm'] = base64.b64encode(f.read()).decode('ascii')
    with open(a.rastdat_wasm, 'rb') as f:
        parts['rastdat_wasm'] = base64.b64encode(gzip.compress(f.read(), compresslevel=9, mtime=0)).decode('ascii')
    for part, marker in MARKERS.items():
        if page.count(marker) != 1:
            sys.exit(f'assemble.py: {a.shell} must hold {marker!r} once')
    # Each marker is replaced once, in the shell's order, so that a part's
    # text is never searched for the next marker.
    out, rest = [], page
    for part, marker in sorted(MARKERS.items(), key=lambda kv: page.index(kv[1])):
        before, rest = rest.split(marker, 1)
        out += [before, parts[part]]
    out.append(rest)
    with open(a.out, 'w', encoding='utf-8') as f:
        f.write(''.join(out))


if __name__ == '__main__':
    main()
