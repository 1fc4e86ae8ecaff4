#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders each man page given with mandoc and with groff; any warning fails.
set -u
fail=0
for page in "$@"; do
    out=$(mandoc -Tlint -W warning "$page" 2>&1)
    rc=$?
    if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
        printf '%s: mandoc -Tlint (status %d):\n%s\n' "$page" "$rc" "$out"
        fail=1
    fi
    out=$(groff -mandoc -ww -z -Tutf8 "$page" 2>&1)
    rc=$?
    if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
        printf '%s: groff -ww (status %d):\n%s\n' "$page" "$rc" "$out"
        fail=1
    fi
    # The page is one of a program: its NAME line names it.
    name=$(basename "$page" .1)
    if ! mandoc -Tascii "$page" 2>/dev/null | sed "s/.\x08//g" | grep -q "^ *$name - "; then
        printf '%s: the NAME section does not name %s\n' "$page" "$name"
        fail=1
    fi
    # An object shown as an example ({"old": 11, "new": 15}) is JSON as
    # rendered: mdoc takes a macro line's double quotes for its own.
    bad=$(mandoc -Tascii -O width=1000 "$page" 2>/dev/null | sed "s/.\x08//g" | grep -o '{"[^{}]*}' |
        python3 -c 'import json, sys
for line in sys.stdin:
    try:
        json.loads(line)
    except ValueError:
        print(line, end="")')
    if [ -n "$bad" ]; then
        printf '%s: examples that render as no JSON:\n%s\n' "$page" "$bad"
        fail=1
    fi
done
[ "$#" -gt 0 ] || { echo "no man pages given"; fail=1; }
exit "$fail"
