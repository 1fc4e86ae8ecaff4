# SPDX-License-Identifier: MIT
# Sourced by the package tests. make_deb BUILD_DIR OUT_DIR: builds the
# Debian package of the build tree (cpack -G DEB) in OUT_DIR, a folder of
# its own, and sets deb to its path; when cpack fails or makes other than
# one .deb it says so and exits 1.
make_deb() {
    (cd "$1" && cpack -G DEB -B "$2") >"$2.log" 2>&1 \
        || { cat "$2.log"; echo "FAIL: cpack -G DEB"; exit 1; }
    local debs=("$2"/*.deb)
    [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$2"; echo "FAIL: expected one .deb"; exit 1; }
    deb=${debs[0]}
    echo "package: $(basename "$deb")"
}
