#!/bin/sh
# Pictures of the desktop windows for review: the main window with the demo pacemaker running
# (the virtual box's VVI implant over AV block III), at 1920x1080 and 1280x720, with QT_SCALE_FACTOR 1 and 2, as PNGs in
# build/shots/ (KORDAVEX3_SHOTS names another folder: the guide's pictures are made into
# docs/guide/images by the target kx_guide_images). Runs under xvfb-run; needs the built program
# (cmake --build --preset default).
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
# The classroom's windows with sample values, at both scale factors.
SHOTS=${KX_CLASSROOM_SHOTS:-$ROOT/build/tools/kx-classroom-shots}
if [ -x "$SHOTS" ]; then
  for SCALE in 1 2; do
    mkdir -p "$OUT/scale$SCALE"
    QT_SCALE_FACTOR=$SCALE QT_QPA_PLATFORM=offscreen "$SHOTS" "$OUT/scale$SCALE" 2>/dev/null
  done
else
  echo "Build kx-classroom-shots for the classroom's windows: $SHOTS is missing" >&2
fi
