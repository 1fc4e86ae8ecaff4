#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Plays a program's terminal output into pyte, an emulator that carries out
# little beyond the ECMA-48 basics (no rep, no colon-separated colours), and
# prints the screen it ends with, one cell a line, row by row:
#   HEX FG BG BOLD REVERSE
# HEX the cell's character as UTF-8 bytes in hex; FG and BG as pyte names
# them ("default", "red", ..., or six hex digits); BOLD and REVERSE 0 or 1.
#   pyte_screen.py COLUMNS ROWS FILE
import sys

import pyte


def main():
    cols, rows, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    screen = pyte.Screen(cols, rows)
    stream = pyte.ByteStream(screen)
    with open(path, "rb") as f:
        stream.feed(f.read())
    out = []
    for y in range(rows):
        line = screen.buffer[y]
        for x in range(cols):
            c = line[x]
            out.append("%s %s %s %d %d" % ((c.data or " ").encode("utf-8").hex(), c.fg, c.bg,
                                           int(bool(c.bold)), int(bool(c.reverse))))
    sys.stdout.write("\n".join(out) + "\n")


main()
