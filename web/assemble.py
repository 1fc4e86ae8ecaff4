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

The page is ASCII alone: each character past it is written as the escape
of where it stands (a character reference in markup, \\uXXXX in a script,
\\XXXXXX in a style sheet). Chromium keeps a document of ASCII one byte a
character, and decodes it and reads its scripts faster than text of two
bytes a character, which one character past ASCII anywhere (an ellipsis in
a button's label) makes of the whole page. Its character encoding is
declared in its first 1024 bytes, as HTML asks.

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


# A comment, a script element or a style element, whole: their text is not
# markup, so each takes the escapes of its own language.
RAW = re.compile(r'(<!--.*?-->|<script\b[^>]*>.*?</script\s*>|<style\b[^>]*>.*?</style\s*>)', re.S | re.I)
PAST_ASCII = re.compile(r'[^\x00-\x7f]')


def js_escape(m):
    c = ord(m.group())
    if c <= 0xffff:
        return f'\\u{c:04x}'
    c -= 0x10000
    return f'\\u{0xd800 + (c >> 10):04x}\\u{0xdc00 + (c & 0x3ff):04x}'


def ascii_only(page):
    out = []
    for i, piece in enumerate(RAW.split(page)):
        if i % 2 == 0 or piece.startswith('<!--'):
            out.append(PAST_ASCII.sub(lambda m: f'&#x{ord(m.group()):x};', piece))
            continue
        start = piece.index('>') + 1
        end = piece.lower().rindex('</')
        body = piece[start:end]
        if piece[:6].lower() == '<style':
            body = PAST_ASCII.sub(lambda m: f'\\{ord(m.group()):x} ', body)
        else:
            body = PAST_ASCII.sub(js_escape, body)
        out.append(PAST_ASCII.sub(lambda m: f'&#x{ord(m.group()):x};', piece[:start]) + body + piece[end:])
    return ''.join(out)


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
    page = ascii_only(''.join(out))
    if '<meta charset="utf-8">' not in page[:1024]:
        sys.exit(f'assemble.py: {a.shell} must declare <meta charset="utf-8"> in its first 1024 bytes')
    with open(a.out, 'w', encoding='ascii') as f:
        f.write(page)


if __name__ == '__main__':
    main()
