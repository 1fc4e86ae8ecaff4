#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build tree (cpack -G DEB), unpacks it
# into a temporary root with dpkg-deb -x and checks it: each program given
# (by its man page) in usr/bin with its page in usr/share/man/man1, the
# README in usr/share/doc/rastedit, Depends naming the curses libraries, and
# the JSON Schemas of rastdat's texts in usr/share/rastedit/schema, and
# the unpacked rastedit starting on its no-terminal path, the other
# programs on --version. VERSION, the one project() gives, is the
# package's, every other program's --version's and every man page's. With
# --page PAGE (the build's web page), the package holds it, the same bytes,
# as usr/share/rastedit/rastedit.html.
#   check_deb.sh BUILD_DIR SOURCE_DIR VERSION [--page PAGE] MAN_PAGE...
set -u
build=$1 src=$2 version=$3
shift 3
web_page=
if [ "${1:-}" = --page ]; then
    web_page=$2
    shift 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

. "$(dirname "$0")/make_deb.sh"
make_deb "$build" "$tmp/out"
root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

[ "$#" -gt 0 ] || bad "no programs given"
for page in "$@"; do
    name=$(basename "$page" .1)
    [ -f "$root/usr/bin/$name" ] && [ -x "$root/usr/bin/$name" ] || bad "usr/bin/$name missing or not executable"
    [ -f "$root/usr/share/man/man1/$name.1" ] || [ -f "$root/usr/share/man/man1/$name.1.gz" ] \
        || bad "usr/share/man/man1/$name.1 missing"
done
[ -f "$root/usr/share/doc/rastedit/README.md" ] || [ -f "$root/usr/share/doc/rastedit/README" ] \
    || bad "usr/share/doc/rastedit/README.md missing"
# The JSON Schemas, where the "$schema" of rastdat's exports and patches points.
for schema in "$src"/rastdat/schema/*.schema.json; do
    cmp -s "$schema" "$root/usr/share/rastedit/schema/$(basename "$schema")" \
        || bad "usr/share/rastedit/schema/$(basename "$schema") missing or not $schema"
done

if [ -n "$web_page" ]; then
    installed=$root/usr/share/rastedit/rastedit.html
    if [ ! -f "$installed" ]; then
        bad "usr/share/rastedit/rastedit.html missing"
    elif ! cmp -s "$web_page" "$installed"; then
        bad "usr/share/rastedit/rastedit.html is not the build's $web_page"
    fi
fi

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || bad "package version $(dpkg-deb -f "$deb" Version), expected $version"
for page in "$root"/usr/share/man/man*/*; do
    footer=$(mandoc -Tascii "$page" 2>/dev/null | sed "s/.\x08//g" | tail -n 1)
    [[ $footer == *"rastedit $version"* ]] || bad "$(basename "$page"): footer \"$footer\" does not give rastedit $version"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -Eq 'libncursesw[0-9]|libtinfo[0-9]' <<<"$depends" || bad "Depends names no curses library"

# Without a terminal the unpacked editor says it needs one and exits 1,
# leaving RAST.DAT as it was.
mkdir "$tmp/run"
cp "$src/demo/RAST.DAT" "$tmp/run/RAST.DAT"
(cd "$tmp/run" && "$root/usr/bin/rastedit" </dev/null >"$tmp/out.txt" 2>"$tmp/err.txt")
status=$?
echo "rastedit without a terminal: status $status, stderr: $(cat "$tmp/err.txt")"
[ "$status" -eq 1 ] || bad "status $status, expected 1"
grep -qi terminal "$tmp/err.txt" || bad "no message about the terminal"
[ -s "$tmp/out.txt" ] && bad "wrote to standard output: $(cat "$tmp/out.txt")"
cmp -s "$src/demo/RAST.DAT" "$tmp/run/RAST.DAT" || bad "RAST.DAT changed"
[ "$(ls -A "$tmp/run")" = RAST.DAT ] || bad "files left beside RAST.DAT: $(ls -A "$tmp/run")"

# Every other program starts from the unpacked root: --version names it.
for page in "$@"; do
    name=$(basename "$page" .1)
    [ "$name" = rastedit ] && continue
    out=$("$root/usr/bin/$name" --version </dev/null 2>&1)
    status=$?
    echo "$name --version: status $status, $out"
    [ "$status" -eq 0 ] && [ "$out" = "$name $version" ] || bad "$name --version: status $status, output: $out"
done

exit "$fail"
