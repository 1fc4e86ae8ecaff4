#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the importers' seed corpus: each generated file exported by rastdat.
#   regen_import_corpus.sh OUTDIR MKRAST RASTDAT VARIANT-SEED...
set -e
out="$1"; mkrast="$2"; rastdat="$3"; shift 3
rm -f "$out"/export-*
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
for s in "$@"; do
    "$mkrast" --variant "${s%-*}" --seed "${s##*-}" "$tmp"
    "$rastdat" export "$tmp" -o "$out/export-$s.json"
    "$rastdat" export "$tmp" --format csv -o "$out/export-$s.csv"
done
