#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/setup against stand-ins for dpkg-query, id, sudo and apt-get, which
# log what they were asked: it installs only what is missing, as root or
# through sudo, and otherwise prints the apt-get line and exits 1 without
# claiming to install anything. Also: .ci/run runs the README's test command.
#   check_setup.sh SOURCE_DIR
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL [$case]: $*"; fail=1; }

# A PATH of the tools setup uses and the stand-ins, nothing else.
bin=$tmp/bin
mkdir "$bin"
for t in bash env sed grep dirname cat; do ln -s "$(command -v "$t")" "$bin/$t"; done
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
# Installed unless named in $MISSING.
p=${!#}
for m in $MISSING; do [ "$m" = "$p" ] && exit 1; done
printf 'install ok installed'
STUB
cat >"$bin/id" <<'STUB'
#!/bin/bash
echo "$UID_IS"
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $* (as $AS)" >>"$LOG"
[ "$1" = update ] || [ -z "$APT_FAILS" ]
STUB
cat >"$bin/sudo" <<'STUB'
#!/bin/bash
# $SUDO: "nopasswd" works with -n; "passwd" only with a password typed.
case $1 in
-n) [ "$SUDO" = nopasswd ]; exit ;;
-v) echo "sudo -v" >>"$LOG"; exit 0 ;;
esac
AS=sudo "$@"
STUB
chmod +x "$bin"/*

all=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$src/tools/packages" | grep -v '^$' | tr '\n' ' ')
two=$(set -- $all; echo "$1 $3")
setsid=$(command -v setsid)
inst="apt-get install -y --no-install-recommends"

# case | missing | uid | sudo | apt fails | status | stdout has | stderr has | log
while IFS='|' read -r case missing uid sudo aptfails status out err log; do
    [ -n "$case" ] || continue
    [ -f "$bin/sudo" ] || mv "$bin/sudo.off" "$bin/sudo"
    [ "$sudo" = none ] && mv "$bin/sudo" "$bin/sudo.off"
    missing=${missing//TWO/$two}
    : >"$tmp/log"
    # No terminal: setsid leaves no controlling one, so sudo cannot ask.
    MISSING=$missing UID_IS=$uid SUDO=$sudo APT_FAILS=$aptfails AS=root LOG=$tmp/log \
        PATH=$bin "$setsid" -w "$bin/bash" "$src/tools/setup" </dev/null >"$tmp/out" 2>"$tmp/err"
    got=$?
    [ "$got" -eq "$status" ] || bad "status $got, expected $status; stderr: $(cat "$tmp/err")"
    for pair in "out:$out" "err:$err" "log:$log"; do
        file=${pair%%:*} want=${pair#*:}
        want=${want//TWO/$two}
        want=${want//INST/$inst}
        if [ "$want" = "-" ]; then
            [ -s "$tmp/$file" ] && bad "$file not empty: $(cat "$tmp/$file")"
        elif ! grep -qF -- "$want" "$tmp/$file"; then
            bad "$file lacks '$want': $(cat "$tmp/$file")"
        fi
    done
    # "installing:" only when apt-get install runs.
    if ! grep -q "install -y" "$tmp/log"; then
        grep -q installing "$tmp/out" "$tmp/err" && bad "says installing but installs nothing"
    fi
done <<EOF2
nothing missing, not root||1000|none||0|-|-|-
nothing missing, root||0|none||0|-|-|-
two missing, root|TWO|0|none||0|installing: TWO|-|INST TWO (as root)
two missing, root, apt-get fails|TWO|0|none|yes|1|installing: TWO|apt-get update && INST TWO|INST TWO (as root)
two missing, sudo without password|TWO|1000|nopasswd||0|installing: TWO|-|INST TWO (as sudo)
two missing, sudo wants a password, no terminal|TWO|1000|passwd||1|-|apt-get update && INST TWO|-
two missing, no sudo|TWO|1000|none||1|-|apt-get update && INST TWO|-
EOF2
[ -f "$bin/sudo" ] || mv "$bin/sudo.off" "$bin/sudo"

# The test command in .ci/run is the README's.
case="README test command in .ci/run"
readme_cmd=$(grep -E '^    tools/setup && .*tools/test' "$src/README.md" | sed 's/^    //')
[ -n "$readme_cmd" ] || bad "no test command in README.md"
grep -qxF -- "$readme_cmd" "$src/.ci/run" || bad ".ci/run does not run: $readme_cmd"

# .ci/run fails when the README's command fails, and goes no further: here
# a tools/setup that fails, in a copy of the tree's scripts.
case=".ci/run stops at a failing test command"
ci=$tmp/ci
mkdir -p "$ci/.ci" "$ci/tools"
cp "$src/.ci/run" "$ci/.ci/run"
printf '#!/bin/bash\nexit 3\n' >"$ci/tools/setup"
printf '#!/bin/bash\necho "cmake ran" >>"%s/log"\n' "$ci" >"$bin/cmake"
ln -s "$(command -v nproc)" "$bin/nproc"
chmod +x "$ci/tools/setup" "$bin/cmake"
PATH=$bin bash "$ci/.ci/run" </dev/null >/dev/null 2>&1
status=$?
[ "$status" -ne 0 ] || bad "exit status 0"
[ ! -e "$ci/log" ] || bad "it went on: $(cat "$ci/log")"

# .ci/run fails when a test fails in the run under load, stops its load, and
# goes no further: here a tools/test that fails when asked to repeat.
case=".ci/run stops at a test that fails under load"
printf '#!/bin/bash\n' >"$ci/tools/setup"
cat >"$ci/tools/test" <<'STUB'
#!/bin/bash
echo "tools/test $*" >>"$(dirname "$0")/../log"
case " $* " in *" --repeat "*) exit 5 ;; esac
STUB
chmod +x "$ci/tools/test"
ln -s "$(command -v seq)" "$bin/seq"
: >"$ci/log"
PATH=$bin bash "$ci/.ci/run" </dev/null >/dev/null 2>&1
status=$?
[ "$status" -eq 5 ] || bad "exit status $status, expected 5"
grep -q -- "--repeat until-fail:3" "$ci/log" || bad "no run under load: $(cat "$ci/log")"
grep -q "build-asan" "$ci/log" && bad "it went on: $(cat "$ci/log")"

# tools/test lists the skipped tests whether the tests pass or fail, and
# exits with ctest's status: here a ctest that says which it ran and how.
case="tools/test"
cat >"$bin/ctest" <<'STUB'
#!/bin/bash
echo "ctest $*" >>"$LOG"
exit "$CTEST_STATUS"
STUB
chmod +x "$bin/ctest"
ln -s "$(command -v awk)" "$bin/awk"
mkdir -p "$tmp/run/tools" "$tmp/run/build/Testing/Temporary"
cat >"$tmp/run/build/Testing/Temporary/LastTest.log" <<'LOG'
3/9 Test: Disk.FullIsOneLine
Output:
----------------------------------------------------------
tests/x.cpp:1: Skipped
needs root
[  SKIPPED ] Disk.FullIsOneLine (0 ms)
<end of output>
LOG
cp "$src/tools/test" "$src/tools/skipped" "$tmp/run/tools/"
for ctest_status in 0 8; do
    : >"$tmp/log"
    (cd "$tmp/run" && CTEST_STATUS=$ctest_status LOG=$tmp/log PATH=$bin tools/test </dev/null >"$tmp/out" 2>&1)
    status=$?
    [ "$status" -eq "$ctest_status" ] || bad "exit status $status after ctest's $ctest_status"
    grep -qF "Disk.FullIsOneLine: needs root" "$tmp/out" || bad "no skipped list after ctest's $ctest_status: $(cat "$tmp/out")"
    grep -qxF "ctest --test-dir build --output-on-failure -j$(nproc)" "$tmp/log" || bad "ran $(cat "$tmp/log")"
done

exit "$fail"
