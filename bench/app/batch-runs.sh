#!/bin/sh
# Whole-program batch runs at full speed: each run three times, the best wall time, its user
# CPU time and the largest resident size (GNU time). Not asserted; figures go to
# docs/performance.md.
#
#   bench/app/batch-runs.sh [build/src/app/kordavex3]
#
# KX_BENCH_DURATION (simulated ms of the rhythm runs, default 3600000) and KX_BENCH_LOOP_DURATION
# (the closed loop's, default 600000) shorten the runs. Each run has a machine of its own under a
# temporary folder.
set -eu
K=${1:-build/src/app/kordavex3}
K=$(cd "$(dirname "$K")" && pwd)/$(basename "$K")
D=${KX_BENCH_DURATION:-3600000}
L=${KX_BENCH_LOOP_DURATION:-600000}
Root=$(mktemp -d)
trap 'rm -rf "$Root"' EXIT
mkdir -p "$Root/home" "$Root/run" "$Root/data/KordavexIII"
export HOME="$Root/home" XDG_RUNTIME_DIR="$Root/run" XDG_CONFIG_HOME="$Root/config" \
    KORDAVEX_SYSTEM_INI="$Root/system.ini" KORDAVEX_INSTANCE_LOCK="$Root/instance.lock"

# One case: name, then the arguments after the common ones.
run() {
    Name=$1
    shift
    Best=""
    for I in 1 2 3; do
        /usr/bin/time -f "%e %U %M" -o "$Root/time" "$K" --headless --speed max --seed 7 \
            Datapath="$Root/data" "$@" >/dev/null
        read -r Wall User Rss <"$Root/time"
        if [ -z "$Best" ] || [ "$(echo "$Wall < $BestWall" | bc)" = 1 ]; then
            Best="$Wall s wall, $User s user, $((Rss / 1024)) MB max RSS"
            BestWall=$Wall
        fi
    done
    printf '%-22s %s\n' "$Name" "$Best"
}

run sinus --duration "$D"
run atrial-fibrillation --duration "$D" --command AtrialFibrillation
run ventricular-fibr. --duration "$D" --command VentricularFibrillationCoarse
run ddd-demo-paced --duration "$D" --command AVBlockIII --command DDDDemo
run sinus-recording --duration "$L" --record "$Root/run.rec"
run closed-loop-ddd --duration "$L" --box virtual --implant ddd
