#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/spdx on small trees: check lists the source files without their
# licence line, and only those; add gives each the line in its kind's comment
# form (after a "#!" or doctype line), keeps its mode, leaves data files
# alone and changes nothing when run again; in a git work tree ignored
# files do not count.
#   check_spdx.sh TOOLS_SPDX
set -u
spdx=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL [$case]: $*"; fail=1; }
l='SPDX-License-Identifier: MIT'

# name | content (printf format) | the first lines after add (printf format;
# empty: the file is not a source file and stays as it was)
cases=(
    "core/a.cpp|int x;\n|// $l\nint x;\n"
    "core/a.h|#pragma once\n|// $l\n#pragma once\n"
    "bench/b.c|int y;\n|// $l\nint y;\n"
    "web/page.js|let z;\n|// $l\nlet z;\n"
    "web/page.css|body {}\n|/* $l */\nbody {}\n"
    "web/shell.html|<!DOCTYPE html>\n<html>\n|<!DOCTYPE html>\n<!-- $l -->\n<html>\n"
    "web/part.html|<p>\n|<!-- $l -->\n<p>\n"
    "CMakeLists.txt|project(x)\n|# $l\nproject(x)\n"
    "tools/page.cmake|set(a b)\n|# $l\nset(a b)\n"
    "tests/run.sh|#!/bin/sh\necho\n|#!/bin/sh\n# $l\necho\n"
    "tools/gen.py|print(1)\n|# $l\nprint(1)\n"
    "tools/setup|#!/usr/bin/env bash\ntrue\n|#!/usr/bin/env bash\n# $l\ntrue\n"
    "prog/prog.1.in|.Dd May 1, 2026\n|.\\\\\" $l\n.Dd May 1, 2026\n"
    "prog/other.1|.Dd May 1, 2026\n|.\\\\\" $l\n.Dd May 1, 2026\n"
    "empty.cpp||// $l\n"
    "README.md|# Title\n|"
    "fuzz/corpus/seed|\001\002#!\n|"
    "fuzz/seed.json|{}\n|"
    "packaging/copyright.in|Format: x\n|"
    "tools/packages|# list\ncmake\n|"
    "demo/RAST.DAT|\x01\x02|"
)

make_tree() {
    rm -rf "$1"
    local row name content
    for row in "${cases[@]}"; do
        IFS='|' read -r name content _ <<<"$row"
        mkdir -p "$1/$(dirname "$name")"
        printf "$content" >"$1/$name"
    done
    chmod 755 "$1/tools/setup" "$1/tests/run.sh"
}

# Plain tree (no git): every file counts.
tree=$tmp/tree
make_tree "$tree"
case="check before add"
out=$(bash "$spdx" check "$tree" 2>&1)
[ $? -eq 1 ] || bad "status $?, expected 1"
for row in "${cases[@]}"; do
    IFS='|' read -r name _ after <<<"$row"
    if [ -n "$after" ]; then
        grep -q "^$name: " <<<"$out" || bad "$name not listed"
    else
        grep -q "^$name: " <<<"$out" && bad "$name listed, but it is not a source file"
    fi
done

case="add"
cp -a "$tree" "$tmp/before"
bash "$spdx" add "$tree" >/dev/null 2>&1 || bad "status $?"
for row in "${cases[@]}"; do
    IFS='|' read -r name content after <<<"$row"
    case="add: $name"
    if [ -n "$after" ]; then
        want=$(printf "$after$content" | head -n "$(printf "$after" | wc -l)")
        got=$(head -n "$(printf "$after" | wc -l)" "$tree/$name")
        [ "$got" = "$want" ] || bad "starts with: $got; expected: $want"
    else
        cmp -s "$tmp/before/$name" "$tree/$name" || bad "changed"
    fi
done
case="add keeps the mode"
[ -x "$tree/tools/setup" ] && [ -x "$tree/tests/run.sh" ] || bad "a script lost its x bit"

case="check after add"
out=$(bash "$spdx" check "$tree" 2>&1) || bad "status $?: $out"
case="add again"
cp -a "$tree" "$tmp/once"
bash "$spdx" add "$tree" >/dev/null 2>&1 || bad "status $?"
diff -r "$tmp/once" "$tree" >/dev/null || bad "a second add changed files"

# Plain tree: build*/ is left out.
case="build folder"
mkdir -p "$tree/build/gen"
echo 'int q;' >"$tree/build/gen/made.cpp"
out=$(bash "$spdx" check "$tree" 2>&1) || bad "build/gen/made.cpp counted: $out"

# Git work tree: ignored files are left out, new files count.
case="git: ignored"
git="git -c user.name=t -c user.email=t@t -C $tree"
$git init -q && printf '/build*/\n*.gen.cpp\n' >"$tree/.gitignore" && $git add -A && $git commit -qm t \
    || bad "cannot make a git tree"
echo 'int g;' >"$tree/core/made.gen.cpp"
out=$(bash "$spdx" check "$tree" 2>&1) || bad "ignored core/made.gen.cpp counted: $out"
case="git: new file"
echo 'int n;' >"$tree/core/new.cpp"
out=$(bash "$spdx" check "$tree" 2>&1)
[ $? -eq 1 ] && grep -q '^core/new.cpp: ' <<<"$out" || bad "untracked core/new.cpp not listed: $out"

case="usage"
bash "$spdx" frobnicate "$tree" >/dev/null 2>&1
[ $? -eq 2 ] || bad "an unknown mode: status $?, expected 2"
exit "$fail"
