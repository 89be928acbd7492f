#!/usr/bin/env bash
# Installs the build into a temporary prefix (DESTDIR) and runs the installed program as a new
# user would: from another folder, with a fresh home. Checks that it finds its shared data, makes
# its user data folder where documented, and that the desktop files and the manual page are
# valid and complete.
#   InstallTest.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
SOURCE="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr --component simulator >"$WORK/install.log"
ROOT="$WORK/root/usr"
BIN="$ROOT/bin/kordavex3"
[[ -x "$BIN" ]] || fail "no installed program at $BIN"
for f in share/applications/org.tolvek.KordavexIII.desktop share/metainfo/org.tolvek.KordavexIII.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.tolvek.KordavexIII.svg \
         share/icons/hicolor/48x48/apps/org.tolvek.KordavexIII.png \
         share/bash-completion/completions/kordavex3 share/man/man1/kordavex3.1.gz \
         share/kordavex3/examples/threshold-test.kmc share/doc/kordavex3/copyright \
         share/kordavex3/help/index.html share/kordavex3/help/macros.html \
         share/kordavex3/help/images/main-1280x720-scale1.png; do
    [[ -f "$ROOT/$f" ]] || fail "not installed: $f"
done

# A fresh user, another working folder, no Datapath: the first start makes the user data folder
# in the Documents folder and offers the example macros there.
HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR" "$WORK/elsewhere" "$WORK/run"
cd "$WORK/elsewhere"
env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" XDG_RUNTIME_DIR="$WORK/run" \
    KORDAVEX_INSTANCE_LOCK="$WORK/instance.lock" KORDAVEX_SYSTEM_INI="$WORK/none.ini" \
    "$BIN" --headless --duration 2000 --speed max --dump-ecg "$WORK/elsewhere/dump.csv" \
    >"$WORK/run.out" 2>&1 || { cat "$WORK/run.out" >&2; fail "the installed program did not run"; }
USERDATA="$HOME_DIR/Documents/Tolvek/KordavexIII"
[[ -d "$USERDATA/Journals" ]] || fail "no Journals folder in $USERDATA"
ls "$USERDATA"/Journals/J* >/dev/null 2>&1 || fail "no journal written in $USERDATA/Journals"
[[ -f "$USERDATA/Macros/threshold-test.kmc" ]] || fail "the example macros were not offered in $USERDATA/Macros"
lines=$(wc -l <"$WORK/elsewhere/dump.csv")
((lines > 2000)) || fail "the dump has $lines lines, expected one per simulated ms"

"$BIN" --version | grep -q '^kordavex3 (Kordavex III) [0-9]' || fail "--version"

# The manual page names every option of --help.
MAN="$WORK/kordavex3.1"
gzip -dc "$ROOT/share/man/man1/kordavex3.1.gz" >"$MAN"
for opt in $("$BIN" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'); do
    # groff escapes the dashes of options as \-
    grep -q -- "$(printf '%s' "$opt" | sed 's/-/\\\\-/g')" "$MAN" || fail "manual page lacks $opt"
done

# The completion offers the options of --help.
out=$(bash -c "source '$ROOT/share/bash-completion/completions/kordavex3'; COMP_WORDS=('$BIN' --lo); COMP_CWORD=1; _kordavex3; printf '%s\n' \"\${COMPREPLY[@]}\"")
grep -qx -- "--load-state" <<<"$out" || fail "completion of --lo gave: $out"
grep -qx -- "--log-level" <<<"$out" || fail "completion of --lo gave: $out"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$ROOT/share/applications/org.tolvek.KordavexIII.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --explain "$ROOT/share/metainfo/org.tolvek.KordavexIII.metainfo.xml" \
        || fail "metainfo"
fi
echo "install test passed"
