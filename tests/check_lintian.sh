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
. "$(dirname "$0")/make_deb.sh"
make_deb "$build" "$tmp/out"

# Lintian warns on stderr when run as root; its tags go to stdout.
lintian --info --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/tags" 2>"$tmp/err"
status=$?
cat "$tmp/tags"
grep -v 'running with root privileges' "$tmp/err"
fail=0
[ "$status" -eq 0 ] || { echo "FAIL: lintian exited with status $status"; fail=1; }
grep -Eq '^[EW]: ' "$tmp/tags" && { echo "FAIL: lintian reports errors or warnings"; fail=1; }
exit "$fail"
