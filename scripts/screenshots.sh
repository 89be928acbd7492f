#!/bin/sh
# Pictures of the desktop windows for review: the main window with the demo pacemaker running
# (the virtual box's VVI implant over AV block III), at 1920x1080 and 1280x720, with QT_SCALE_FACTOR 1 and 2, as PNGs in
# build/shots/ (KORDAVEX3_SHOTS names another folder: the guide's pictures are made into
# docs/guide/images by the target kx_guide_images); the desktop running the threshold example in
# the macro window; the macro window running a macro and after recording one, with
# QT_SCALE_FACTOR 1 and 2 (made by kx-macro-shots when it is built); then every dialog, filled
# from a running model (dialog-*.png, scale factors 1 and 2, made by kx-dialog-shots); then the
# frozen ECG with both cursors, the saved ECG picture, the animated heart of each device type and
# the status bar in its four hardware states (kx_desktop_shots). Runs under xvfb-run; needs the
# built program and tools (cmake --build --preset default).
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=${KORDAVEX3:-$ROOT/build/src/app/kordavex3}
OUT=${KORDAVEX3_SHOTS:-$ROOT/build/shots}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"
[ -x "$PROGRAM" ] || { echo "Build the program first: $PROGRAM is missing" >&2; exit 1; }
DATA=$WORK/data
# A data folder of its own, so its own instance lock too: the pictures can be made while the
# program runs for the user.
KORDAVEX_INSTANCE_LOCK=${KORDAVEX_INSTANCE_LOCK:-$WORK/instance.lock}
export KORDAVEX_INSTANCE_LOCK
"$PROGRAM" --create-user-folder "Datapath=$DATA" >/dev/null
# The scenario as a state file, made by the headless program: AV block III, which the implant
# of the virtual adapter box (VVI at 75/min) paces.
"$PROGRAM" --headless --speed max --duration 10 --command AVBlockIII \
  --save-state "$WORK/demo.dat" "Datapath=$DATA" >/dev/null
# Each shot: a fresh screen of the size, the window at work for a few seconds, then the picture.
shot() { # WIDTH HEIGHT SCALE
  NAME=main-$1x$2-scale$3
  mkdir -p "$DATA/KordavexIII/Ini"
  printf '[Options]\nShowReleaseMessage202501=0\n' >"$DATA/KordavexIII/Ini/KordavexIII.ini"
  XDG_RUNTIME_DIR=$WORK QT_SCALE_FACTOR=$3 xvfb-run -a -s "-screen 0 $1x$2x24" sh -c "
    '$PROGRAM' --box virtual --implant vvi,rate=75 --no-fifo --duration 9000 --seed 1 --load-state '$WORK/demo.dat' 'Datapath=$DATA' &
    PID=\$!
    sleep 7
    import -window root '$OUT/$NAME.png'
    wait \$PID" >/dev/null 2>&1
  echo "$OUT/$NAME.png"
}
shot 1920 1080 1
shot 1280 720 1
shot 1920 1080 2
shot 1280 720 2
# The desktop running the threshold-test example in the macro window (virtual box, DDD implant),
# with fresh settings (no window placement of an earlier shot).
printf '[Options]\nShowReleaseMessage202501=0\n' >"$DATA/KordavexIII/Ini/KordavexIII.ini"
XDG_RUNTIME_DIR=$WORK xvfb-run -a -s "-screen 0 1920x1080x24" sh -c "
  '$PROGRAM' --box virtual --implant ddd --no-fifo --duration 14000 --seed 1 \
    --macro '$DATA/KordavexIII/Macros/threshold-test.kmc' 'Datapath=$DATA' &
  PID=\$!
  sleep 10
  import -window root '$OUT/macro-desktop-1920x1080.png'
  wait \$PID" >/dev/null 2>&1
echo "$OUT/macro-desktop-1920x1080.png"
# The macro window (kx-macro-shots grabs the window itself).
MACRO_SHOTS=${KX_MACRO_SHOTS:-$ROOT/build/tools/kx-macro-shots}
if [ -x "$MACRO_SHOTS" ]; then
  for SCALE in 1 2; do
    XDG_RUNTIME_DIR=$WORK QT_SCALE_FACTOR=$SCALE xvfb-run -a -s "-screen 0 1920x1080x24" \
      "$MACRO_SHOTS" "$OUT" "Datapath=$WORK/macro-data" "-scale$SCALE" 2>/dev/null
  done
else
  echo "Build kx-macro-shots for the macro window's pictures: $MACRO_SHOTS is missing" >&2
fi
# Every dialog, filled from a running model, at its natural size.
DIALOGS=${KX_DIALOG_SHOTS:-$ROOT/build/tools/kx-dialog-shots}
[ -x "$DIALOGS" ] || { echo "Build the dialog pictures tool first: $DIALOGS is missing" >&2; exit 1; }
for SCALE in 1 2; do
  mkdir -p "$WORK/dialogs$SCALE"
  XDG_RUNTIME_DIR=$WORK QT_SCALE_FACTOR=$SCALE xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$DIALOGS" "$WORK/dialogs$SCALE" "$WORK/dialog-data$SCALE" 2>/dev/null | while read -r FILE SIZE; do
    NAME=$(basename "$FILE" .png)
    cp "$FILE" "$OUT/$NAME-scale$SCALE.png"
    echo "$OUT/$NAME-scale$SCALE.png $SIZE"
  done
done
# The ECG window, the heart and the status bar, drawn by the engine in the tool's own process
# (review pictures: always into build/shots, not into the guide's folder).
SHOTS=${KX_DESKTOP_SHOTS:-$ROOT/build/tools/kx_desktop_shots}
if [ -x "$SHOTS" ]; then
  SHOTDATA=$WORK/shots-data
  mkdir -p "$ROOT/build/shots"
  "$PROGRAM" --create-user-folder "Datapath=$SHOTDATA" >/dev/null
  XDG_RUNTIME_DIR=$WORK xvfb-run -a -s "-screen 0 1280x720x24" "$SHOTS" "$ROOT/build/shots" "$SHOTDATA" 2>/dev/null
else
  echo "Build kx_desktop_shots for the ECG window, heart and status bar pictures" >&2
fi
# The web classroom's windows, filled by their offscreen test against a real classroom service.
UI_WEB_TESTS=$ROOT/build/tests/ui/ui_classroom_web_tests
if [ -x "$UI_WEB_TESTS" ]; then
  KX_SHOTS_DIR=$OUT QT_QPA_PLATFORM=offscreen "$UI_WEB_TESTS" >/dev/null 2>&1 || echo "ui_classroom_web_tests failed" >&2
  for N in classroom-web-connect-missing-name classroom-web-errors classroom-web-sessions; do echo "$OUT/$N.png"; done
fi
# The classroom's windows with sample values, at both scale factors.
CLASSROOM_SHOTS=${KX_CLASSROOM_SHOTS:-$ROOT/build/tools/kx-classroom-shots}
if [ -x "$CLASSROOM_SHOTS" ]; then
  for SCALE in 1 2; do
    mkdir -p "$OUT/scale$SCALE"
    QT_SCALE_FACTOR=$SCALE QT_QPA_PLATFORM=offscreen "$CLASSROOM_SHOTS" "$OUT/scale$SCALE" 2>/dev/null
  done
else
  echo "Build kx-classroom-shots for the classroom's windows: $CLASSROOM_SHOTS is missing" >&2
fi
