#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/debian-changelog.sh: the project's CHANGELOG.md gives a Debian
# changelog that dpkg-parsechangelog reads, newest entry the build's
# VERSION, no line past 80 columns; small CHANGELOG.md files show each
# entry kept and each refusal (status not 0, nothing written).
#   check_changelog.sh SOURCE_DIR VERSION
set -u
src=$1 version=$2
tool=$src/packaging/debian-changelog.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL [$case]: $*"; fail=1; }
who="Some One <one@example.org>"

case="CHANGELOG.md"
if bash "$tool" "$src/CHANGELOG.md" rastedit "$version" "$who" "$tmp/changelog.gz"; then
    zcat "$tmp/changelog.gz" >"$tmp/changelog"
    got=$(dpkg-parsechangelog -l "$tmp/changelog" --show-field Version 2>&1)
    [ "$got" = "$version" ] || bad "dpkg-parsechangelog gives version: $got"
    got=$(dpkg-parsechangelog -l "$tmp/changelog" --show-field Source 2>&1)
    [ "$got" = rastedit ] || bad "dpkg-parsechangelog gives source: $got"
    long=$(awk 'length > 80' "$tmp/changelog")
    [ -z "$long" ] || bad "lines past 80 columns: $long"
else
    bad "status $?"
fi

# name | CHANGELOG.md (printf format) | the entries' versions, newest first,
# or "refused"
cases=(
    "two releases|# C\n\nintro\n\n## 0.2.0 (2026-12-30)\n\n- new thing\n  said on two lines\n\n## 0.1.0 (2026-12-25)\n\n- first\n- second\n|0.2.0 0.1.0"
    "newest is not the build's|## 0.1.9 (2026-12-25)\n\n- x\n|refused"
    "an older one is the build's only|## 0.3.0 (2026-12-31)\n\n- x\n\n## 0.2.0 (2026-12-30)\n\n- y\n|refused"
    "heading without a date|## 0.2.0\n\n- x\n|refused"
    "a release with no item|## 0.2.0 (2026-12-30)\n\n## 0.1.0 (2026-12-25)\n\n- x\n|refused"
    "a line that is no item|## 0.2.0 (2026-12-30)\n\nfree text\n|refused"
    "no release|# Changelog\n\nnothing yet\n|refused"
)
for row in "${cases[@]}"; do
    IFS='|' read -r case md want <<<"$row"
    printf "$md" >"$tmp/in.md"
    rm -f "$tmp/out.gz"
    bash "$tool" "$tmp/in.md" rastedit 0.2.0 "$who" "$tmp/out.gz" 2>"$tmp/err"
    status=$?
    if [ "$want" = refused ]; then
        [ "$status" -ne 0 ] || bad "accepted"
        [ -e "$tmp/out.gz" ] && bad "wrote the changelog all the same"
        [ -s "$tmp/err" ] || bad "no message"
        continue
    fi
    [ "$status" -eq 0 ] || { bad "status $status: $(cat "$tmp/err")"; continue; }
    zcat "$tmp/out.gz" >"$tmp/out"
    got=$(dpkg-parsechangelog -l "$tmp/out" --format rfc822 --all 2>&1 | sed -n "s/^Version: //p" | tr "\n" " ")
    [ "$got" = "$want " ] || bad "versions: $got, expected: $want"
    grep -qx '  \* new thing said on two lines' "$tmp/out" || bad "the two-line item is not one item"
    grep -qx '  \* second' "$tmp/out" || bad "the older release lost an item"
    got=$(dpkg-parsechangelog -l "$tmp/out" --show-field Maintainer 2>&1)
    [ "$got" = "$who" ] || bad "maintainer: $got"
    got=$(dpkg-parsechangelog -l "$tmp/out" --show-field Date 2>&1)
    [ "$got" = "Wed, 30 Dec 2026 00:00:00 +0000" ] || bad "date: $got"
done
exit "$fail"
