#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build tree (cpack -G DEB) and runs
# Debian's lintian on it: any error or warning fails (info and pedantic
# tags do not). Lintian prints every tag it found, with the hint it gives.
#   check_lintian.sh BUILD_DIR
set -u
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

command -v lintian >/dev/null || { echo "FAIL: lintian not found (tools/setup installs it)"; exit 1; }
(cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
debs=("$tmp"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$tmp/out"; echo "FAIL: expected one .deb"; exit 1; }
echo "package: $(basename "${debs[0]}")"

# Lintian warns on stderr when run as root; its tags go to stdout.
lintian --info --fail-on error,warning --tag-display-limit 0 "${debs[0]}" >"$tmp/tags" 2>"$tmp/err"
status=$?
cat "$tmp/tags"
grep -v 'running with root privileges' "$tmp/err"
fail=0
[ "$status" -eq 0 ] || { echo "FAIL: lintian exited with status $status"; fail=1; }
grep -Eq '^[EW]: ' "$tmp/tags" && { echo "FAIL: lintian reports errors or warnings"; fail=1; }
exit "$fail"
