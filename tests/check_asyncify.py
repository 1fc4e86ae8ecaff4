#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The page reads keys through Asyncify, which instruments only the
functions listed in web/asyncify_only.txt: a screen that reads a key but is
not listed would go on running, uninstrumented, when the page sleeps for
the key. This check reads the screens' sources and the page's main, finds
every function that reads a key (calls readkey or con::getch, or a function
that does), and fails naming each one the list leaves out.

  check_asyncify.py SOURCE_DIR
"""
import glob
import os
import re
import sys

# A definition at the left margin: its return type, its name, its
# parameters on the same line; the body runs to the next "}" at the margin.
DEFINITION = re.compile(r'^[A-Za-z_][\w:<>,\s\*&]*?\b([A-Za-z_]\w*)\s*\([^;{]*\)\s*(const)?\s*\n\{\n(.*?)\n\}',
                        re.M | re.S)
# What reads a key in the end: the console's getch and the screens' readkey.
KEY_READERS = {'getch', 'readkey'}


def functions(paths):
    out = {}
    for path in paths:
        with open(path, encoding='utf-8') as f:
            text = f.read()
        for m in DEFINITION.finditer(text):
            out.setdefault(m.group(1), []).append((path, m.group(3)))
    return out


def main():
    src = sys.argv[1]
    paths = sorted(glob.glob(os.path.join(src, 'screens', '*.cpp'))) + [os.path.join(src, 'web', 'main.cpp')]
    defs = functions(paths)
    if not defs:
        sys.exit('check_asyncify: no function found in the screens: is SOURCE_DIR the source tree?')
    reads = set(KEY_READERS)
    grew = True
    while grew:
        grew = False
        for name, bodies in defs.items():
            if name in reads:
                continue
            if any(re.search(r'\b(' + '|'.join(sorted(reads)) + r')\s*\(', body) for _, body in bodies):
                reads.add(name)
                grew = True
    with open(os.path.join(src, 'web', 'asyncify_only.txt'), encoding='utf-8') as f:
        listed = set()
        for line in f:
            m = re.search(r'(\w+)\s*\(', line.replace('(anonymous namespace)::', ''))
            listed.add(m.group(1) if m else line.strip())
    missing = sorted(n for n in reads - KEY_READERS if n in defs and n not in listed)
    if 'readkey' not in listed:
        missing.insert(0, 'readkey')
    for name in missing:
        where = ', '.join(sorted({os.path.relpath(p, src) for p, _ in defs.get(name, [])}))
        print(f'web/asyncify_only.txt: {name} ({where}) reads a key but is not listed: the page would not '
              f'wait for its key', file=sys.stderr)
    if missing:
        sys.exit(1)
    print('every function that reads a key is listed:', ' '.join(sorted(reads - KEY_READERS)))


if __name__ == '__main__':
    main()
