#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of each rastdat command on a large data file: a generated
# RAST.DAT with SIZE_MB MiB after its trailer (bytes the format carries
# through whatever their size). Prints a markdown table of the peak RSS
# (/usr/bin/time -v's "Maximum resident set size") against the file's size.
#
#   bench/rastdat_memory.sh RASTDAT MKRAST [SIZE_MB]   (default 256)
set -euo pipefail
rastdat=$(realpath "$1")
mkrast=$(realpath "$2")
size_mb=${3:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$mkrast" --variant sound --seed 1 base.dat >/dev/null
cp base.dat RAST.DAT
head -c $((size_mb * 1024 * 1024)) /dev/urandom >>RAST.DAT
cp RAST.DAT other.dat
printf '\x01' | dd of=other.dat bs=1 seek=$(($(stat -c %s other.dat) - 1)) conv=notrunc status=none
"$rastdat" export --format csv -o costs.csv RAST.DAT
"$rastdat" export -o full.json RAST.DAT
file_kb=$(( $(stat -c %s RAST.DAT) / 1024 ))

peak() {  # peak RSS in KiB of the command given
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/err" || true
    tail -1 "$work/rss"
}

row() {  # NAME COMMAND...
    local name=$1
    shift
    cp --reflink=auto RAST.DAT.keep RAST.DAT 2>/dev/null || true
    local kb
    kb=$(peak "$@")
    awk -v n="$name" -v kb="$kb" -v f="$file_kb" \
        'BEGIN { printf "| %s | %.0f | %.2f |\n", n, kb / 1024, kb / f }'
}

cp RAST.DAT RAST.DAT.keep
echo "File: $((file_kb / 1024)) MiB ($size_mb MiB after the trailer)."
echo
echo "| command | peak RSS (MiB) | x file size |"
echo "|---|---|---|"
row "show" "$rastdat" show RAST.DAT
row "check" "$rastdat" check RAST.DAT
row "set" "$rastdat" set RAST.DAT american:1 name=BENCH
row "diff" "$rastdat" diff RAST.DAT other.dat
row "export json" "$rastdat" export RAST.DAT
row "export csv" "$rastdat" export --format csv RAST.DAT
row "import csv" "$rastdat" import costs.csv RAST.DAT
row "import json (the export, $(( $(stat -c %s full.json) / 1048576 )) MiB)" "$rastdat" import full.json RAST.DAT
