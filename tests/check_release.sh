#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/release twice on the commit of SOURCE_DIR's HEAD, and every byte of
# the two dist/ folders compared. Each run is in a clone of its own, at its
# own time (the second starts when the first is done, its clock 400 days on
# with faketime), with its own HOME, TMPDIR, TZ, LANG and umask; as root the
# second runs as the user nobody, where nobody can reach WORK_DIR (not in a
# checkout under /root, mode 700: there it runs as root too).
# The second clone has an uncommitted change and every file's time moved, which
# must not reach the release. Also: the five files are there, SHA256SUMS
# holds for them, and --tag refuses a tag that is not vVERSION. The first
# run's dist/ is left in WORK_DIR/dist for the test of the static build.
#   check_release.sh SOURCE_DIR VERSION WORK_DIR
# Exit status 77 (ctest's skip) when SOURCE_DIR is no git checkout.
set -u
src=$1 version=$2 work=$3
fail=0
bad() { echo "FAIL: $*"; fail=1; }
skip() {
    # tools/skipped reads GoogleTest's form.
    printf '%s:0: Skipped\n%s\n[  SKIPPED ] Release.TwoRunsGiveTheSameBytes\n' "$0" "$1"
    exit 77
}

command -v faketime >/dev/null || { echo "FAIL: no faketime (tools/setup installs it)"; exit 1; }
commit=$(git -C "$src" rev-parse --verify HEAD 2>/dev/null) \
    || skip "$src is not a git checkout (a release is made from a commit)"
rm -rf "$work"
mkdir -p "$work"

clone() {
    git clone --quiet --no-hardlinks "$src" "$1/repo" && git -C "$1/repo" checkout --quiet --detach "$commit" \
        || { echo "FAIL: git clone of $src"; exit 1; }
    mkdir -p "$1/home" "$1/tmp"
}

# --tag: the tag must be vVERSION (refused before anything is built).
clone "$work/a"
out=$("$work/a/repo/tools/release" --tag "v$version.9" "$work/tagged" 2>&1)
status=$?
echo "tools/release --tag v$version.9: status $status: $out"
[ "$status" -eq 1 ] && [[ $out == *"tag v$version.9 is not v$version"* ]] || bad "--tag v$version.9 not refused"

echo "--- first run: $(id -un), $(date -u +%T)"
start=$(date +%s)
(cd "$work/a/repo" && umask 022 \
    && env HOME="$work/a/home" TMPDIR="$work/a/tmp" TZ=UTC LANG=C.UTF-8 tools/release "$work/a/dist") \
    >"$work/a.log" 2>&1 || { tail -n 50 "$work/a.log"; echo "FAIL: first tools/release"; exit 1; }
tail -n 6 "$work/a.log"
echo "took $(($(date +%s) - start)) s"

clone "$work/b"
echo "uncommitted" >>"$work/b/repo/README.md"
echo "not added" >"$work/b/repo/untracked.txt"
find "$work/b/repo" -path "$work/b/repo/.git" -prune -o -exec touch -h -d 2001-02-03T04:05:06Z {} +
as=() user=$(id -un)
nobody=(setpriv --reuid=nobody --regid="$(id -g nobody 2>/dev/null)" --clear-groups)
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1 && ! "${nobody[@]}" test -x "$work"; then
    echo "(nobody cannot reach $work: the second run is as $user too)"
elif [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    chown -R nobody "$work/b"
    as=("${nobody[@]}") user=nobody
else
    echo "(not root: the second run is as $user too)"
fi
echo "--- second run: $user, $(date -u +%T), its clock at $(faketime '+400 days' date -u +%FT%T)"
start=$(date +%s)
(cd "$work/b/repo" && umask 077 \
    && "${as[@]}" faketime '+400 days' env HOME="$work/b/home" TMPDIR="$work/b/tmp" TZ=Pacific/Kiritimati LANG=C \
        tools/release "$work/b/dist") \
    >"$work/b.log" 2>&1 || { tail -n 50 "$work/b.log"; echo "FAIL: second tools/release"; exit 1; }
tail -n 6 "$work/b.log"
echo "took $(($(date +%s) - start)) s"

files=(rastedit.html "rastedit_${version}_amd64.deb" "rastedit-$version-x86_64-linux.tar.gz" "rastedit-$version.tar.gz" SHA256SUMS)
[ "$(cd "$work/a/dist" && ls)" = "$(printf '%s\n' "${files[@]}" | LC_ALL=C sort)" ] \
    || bad "dist/ holds $(ls "$work/a/dist" | tr '\n' ' '), expected ${files[*]}"
[ "$(ls "$work/a/dist")" = "$(ls "$work/b/dist")" ] || bad "the two dist/ hold other files"
for f in "${files[@]}"; do
    a=$work/a/dist/$f b=$work/b/dist/$f
    if ! cmp -s "$a" "$b"; then
        bad "$f differs ($(stat -c %s "$a" 2>/dev/null) and $(stat -c %s "$b" 2>/dev/null) bytes)"
        cmp -l "$a" "$b" | head -n 5
        command -v diffoscope >/dev/null && diffoscope "$a" "$b" | head -n 60
    fi
done
(cd "$work/a/dist" && sha256sum --quiet -c SHA256SUMS) || bad "SHA256SUMS does not hold"
[ "$(wc -l <"$work/a/dist/SHA256SUMS")" -eq 4 ] || bad "SHA256SUMS has not four lines"
# The source is the commit's, with the rastedit-VERSION/ prefix.
tar -tzf "$work/a/dist/rastedit-$version.tar.gz" | grep -qx "rastedit-$version/CMakeLists.txt" \
    || bad "no rastedit-$version/CMakeLists.txt in the source tarball"
tar -xzOf "$work/b/dist/rastedit-$version.tar.gz" "rastedit-$version/README.md" | grep -qx uncommitted \
    && bad "the uncommitted change is in the release"

# The page, downloaded alone, carries the notices of what is compiled in.
for notice in "Copyright (c) 2026 rastedit developers" "Niels Lohmann" "The Emscripten Authors" \
    "Rich Felker" "LLVM Exceptions" "Permission is hereby granted"; do
    grep -qF "$notice" "$work/a/dist/rastedit.html" || bad "rastedit.html has no \"$notice\""
done

if [ "$fail" -eq 0 ]; then
    mv "$work/a/dist" "$work/dist"
    echo "the two dist/ are the same, byte for byte:"
    (cd "$work/dist" && ls -l)
fi
rm -rf "$work/a" "$work/b" "$work/tagged"
exit "$fail"
