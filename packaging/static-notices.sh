#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The notices of the static Linux build (tools/release): DIR/LIBRARIES.txt,
# which names every library linked into rastedit and rastdat or compiled
# into them, its licence and how its terms are met, and DIR/licences/, the
# Debian copyright file of each (the libraries are Debian 12's, versions as
# installed) and the GNU licence texts those files point to.
#   static-notices.sh DIR VERSION
set -euo pipefail
dir=$1 version=$2
mkdir -p "$dir/licences"

# Debian package that holds the library, its source package and version.
source_of() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }
copyright() {
    cp "/usr/share/doc/$1/copyright" "$dir/licences/$2.copyright"
}
copyright libc6-dev glibc
copyright libncurses-dev ncurses
copyright gcc-12-base gcc-12
copyright libcsv-dev libcsv
copyright libcli11-dev cli11
copyright nlohmann-json3-dev nlohmann-json3
cp /usr/share/common-licenses/LGPL-2.1 "$dir/licences/LGPL-2.1"
cp /usr/share/common-licenses/GPL-3 "$dir/licences/GPL-3"

cat >"$dir/LIBRARIES.txt" <<EOF
Libraries in rastedit and rastdat

rastedit and rastdat are under the MIT licence (LICENSE). These programs
are linked statically, so they hold code of the libraries below, built by
Debian 12 (the source package and version are given). Their copyright
notices and licences are in licences/ (NAME.copyright is the Debian copyright
file; the GNU licences it names are licences/LGPL-2.1 and licences/GPL-3).

- GNU C Library, in both programs: $(source_of libc6-dev).
  LGPL-2.1+ (with parts under other free licences, see glibc.copyright).
- GNU C++ library and GCC runtime (libstdc++, libgcc), in both programs:
  $(source_of gcc-12-base). GPL-3+ with the GCC Runtime Library Exception.
- The terminfo library of ncurses (libtinfo), in rastedit:
  $(source_of libncurses-dev). MIT/X11.
- libcsv, in rastdat: $(source_of libcsv-dev). LGPL-2.1+.
- CLI11 and nlohmann/json, headers compiled into rastdat:
  $(source_of libcli11-dev), BSD-3-clause; $(source_of nlohmann-json3-dev),
  MIT (Expat).

How their terms are met:

- MIT/X11, BSD-3-clause and Expat ask for their copyright notices and
  licence texts to come with the programs: they are in licences/.
- The GCC Runtime Library Exception lets programs compiled by GCC be
  distributed under terms of their own: it puts no condition on these.
- The LGPL (glibc, libcsv) lets a program linked statically with the
  library be distributed when the user is able to change the library and
  link the program with the changed library. The complete source of
  rastedit and rastdat is released beside this build, as
  rastedit-$version.tar.gz of the same release, with the command that made
  this build (tools/release; the static build is the CMake option
  RASTEDIT_STATIC=ON): link it with a changed glibc or libcsv and you have
  the programs with your library. The libraries' own source is Debian's
  source package of the version named above, kept in the Debian archive
  (https://snapshot.debian.org/package/glibc/ and /package/libcsv/ hold
  every version).

Terminal descriptions are not built in: rastedit reads them at run time from
the system's terminfo folders (/etc/terminfo, /lib/terminfo,
/usr/share/terminfo, ~/.terminfo), or from TERMINFO and TERMINFO_DIRS.
EOF
