#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the Debian package's changelog.gz from CHANGELOG.md: each
# "## VERSION (YYYY-MM-DD)" heading becomes an entry of PACKAGE signed by
# MAINTAINER on that day, each "- " item (with its indented continuation
# lines) a "  * " line wrapped at 78 columns. Fails, writing nothing, when a
# line is neither, when a release has no item, or when the newest release is
# not VERSION: a release cannot leave its changelog behind.
#   debian-changelog.sh CHANGELOG.md PACKAGE VERSION MAINTAINER OUT
set -euo pipefail
[ "$#" -eq 5 ] || { echo "usage: $0 CHANGELOG.md PACKAGE VERSION MAINTAINER OUT" >&2; exit 2; }
md=$1 package=$2 version=$3 maintainer=$4 out=$5
tmp=$(mktemp)
trap 'rm -f "$tmp" "$tmp.gz"' EXIT

LC_ALL=C awk -v md="$md" -v pkg="$package" -v want="$version" -v maint="$maintainer" '
function fail(why) { printf "%s:%d: %s\n", md, NR, why > "/dev/stderr"; bad = 1; exit 1 }
function wrap(text,   words, n, i, line) {
    gsub(/`/, "", text)
    n = split(text, words, " ")
    line = "  *"
    for (i = 1; i <= n; i++) {
        if (length(line) + 1 + length(words[i]) > 78 && line != "  *" && line != "   ") {
            print line
            line = "   "
        }
        line = line " " words[i]
    }
    print line
}
function end_item() { if (item != "") wrap(item); item = "" }
function end_entry(   cmd, stamp) {
    if (version == "") return
    end_item()
    if (!items) fail("release " version " has no item")
    # The trailer: two spaces, then the day in RFC 5322 form.
    cmd = "date -u -d " day " \"+%a, %d %b %Y 00:00:00 +0000\""
    if ((cmd | getline stamp) <= 0) fail("cannot read the date " day)
    close(cmd)
    print ""
    print " -- " maint "  " stamp
}
/^## / {
    if ($0 !~ /^## [0-9][0-9A-Za-z.+~]* \([0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]\)$/)
        fail("a release heading is \"## VERSION (YYYY-MM-DD)\"")
    end_entry()
    if (version != "") print ""
    version = $2
    day = substr($3, 2, 10)
    if (!entries++ && version != want) fail("the newest release is " version ", the build is " want)
    items = 0
    print pkg " (" version ") unstable; urgency=medium"
    print ""
    next
}
version == "" { next }
/^- / { end_item(); item = substr($0, 3); items++; next }
/^ +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
/^[[:space:]]*$/ { end_item(); next }
{ fail("not a \"- \" item of a release") }
END {
    if (bad) exit 1
    if (!entries) fail("no release")
    end_entry()
    if (bad) exit 1
}' "$md" >"$tmp"
gzip -9n <"$tmp" >"$tmp.gz"
mv "$tmp.gz" "$out"
