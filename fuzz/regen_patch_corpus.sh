#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the patch reader's seed corpus: the patch from the generated file
# sound-1 (the target's base) to each generated file named, by rastdat.
#   regen_patch_corpus.sh OUTDIR MKRAST RASTDAT VARIANT-SEED...
set -e
out="$1"; mkrast="$2"; rastdat="$3"; shift 3
rm -f "$out"/patch-*
base=$(mktemp); tmp=$(mktemp)
trap 'rm -f "$base" "$tmp"' EXIT
"$mkrast" --variant sound --seed 1 "$base"
for s in "$@"; do
    "$mkrast" --variant "${s%-*}" --seed "${s##*-}" "$tmp"
    "$rastdat" diff --patch "$base" "$tmp" -o "$out/patch-$s.json" || [ $? -eq 1 ]
done
