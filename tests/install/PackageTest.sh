#!/usr/bin/env bash
# Builds the Debian packages with CPack and checks them as an archive maintainer would: the
# file list, the control fields and lintian's verdict (no errors).
#   PackageTest.sh BUILD_DIR
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
OUT="$BUILD/packages"
rm -rf "$OUT"
mkdir -p "$OUT"
(cd "$BUILD" && cpack -G DEB -B "$OUT" >"$OUT/cpack.log" 2>&1) || { cat "$OUT/cpack.log" >&2; fail "cpack"; }
DEB=$(ls "$OUT"/kordavex3_*.deb 2>/dev/null | head -1)
[[ -n "$DEB" ]] || fail "no kordavex3 package in $OUT"
files=$(dpkg-deb -c "$DEB")
for f in ./usr/bin/kordavex3 ./usr/share/applications/org.tolvek.KordavexIII.desktop \
         ./usr/share/man/man1/kordavex3.1.gz ./usr/share/kordavex3/examples/threshold-test.kmc \
         ./usr/share/doc/kordavex3/copyright ./usr/share/kordavex3/help/index.html; do
    grep -q " $f\$" <<<"$files" || fail "$f is not in $DEB"
done
depends=$(dpkg-deb -f "$DEB" Depends)
grep -q "libc6" <<<"$depends" || fail "Depends was not computed from the binaries: $depends"
for deb in "$OUT"/*.deb; do
    if command -v lintian >/dev/null; then
        # Errors fail; warnings are shown.
        lintian --tag-display-limit 0 "$deb" >"$OUT/lintian.log" 2>&1 || true
        cat "$OUT/lintian.log"
        if grep -q '^E: ' "$OUT/lintian.log"; then fail "lintian reports errors for $deb"; fi
    fi
done
echo "package test passed: $(ls "$OUT"/*.deb | xargs -n1 basename | tr '\n' ' ')"
