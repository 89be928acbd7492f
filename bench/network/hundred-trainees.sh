#!/bin/sh
# The web classroom with whole programs: kx-classroomd over TLS on 127.0.0.1 (a CA made here by
# its init-pki), a session made with its admin tool, one headless trainer (type=web) that loads
# a state and gives a series of commands at real speed, and N headless trainee programs, each a
# process with a machine (home, user data folder, instance lock) of its own. Every trainee must
# apply every command, in order, and end with the trainer's state. The figures: the time from
# the trainer giving a command to a trainee applying it, on the monotonic clock that all
# processes of the machine share (KORDAVEX_CLASSROOM_TIMING journals both ends), and the
# service's CPU time and peak memory. Not asserted; figures go to docs/performance.md.
#
#   bench/network/hundred-trainees.sh [BUILD_FOLDER]          (default: build)
#
# KX_BENCH_TRAINEES (default 100), KX_BENCH_COMMANDS (timed commands after the state load,
# default 36, one every KX_BENCH_PERIOD ms, default 250), KX_BENCH_BACKEND (sqlite, the default,
# or postgresql: a private cluster made here and two service instances sharing it, trainees
# split between them). KX_BENCH_KEEP=1 keeps the work folder. Exit code 0 when every trainee
# applied every command, 1 when not.
set -eu
Build=$(cd "${1:-build}" && pwd)
K=$Build/src/app/kordavex3
D=$Build/server/kx-classroomd
N=${KX_BENCH_TRAINEES:-100}
C=${KX_BENCH_COMMANDS:-36}
Period=${KX_BENCH_PERIOD:-250}
Backend=${KX_BENCH_BACKEND:-sqlite}
for F in "$K" "$D"; do
    [ -x "$F" ] || { echo "missing $F: build kordavex3 and kx-classroomd first" >&2; exit 2; }
done

Root=$(mktemp -d)
chmod 755 "$Root"
Pids=""
PgBin=""
# A station's process is GNU time, the simulator its child: both go.
cleanup() {
    for P in $Pids; do
        for Q in $(cat /proc/"$P"/task/*/children 2>/dev/null) "$P"; do kill -9 "$Q" 2>/dev/null || true; done
    done
    if [ -n "$PgBin" ]; then As "$PgBin/pg_ctl" -D "$Root/pg" -m immediate stop >/dev/null 2>&1 || true; fi
    if [ "${KX_BENCH_KEEP:-0}" = 1 ]; then echo "work folder kept: $Root"; else rm -rf "$Root"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# PostgreSQL refuses to run as root: then the cluster belongs to "nobody".
As() {
    if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}
FreePort() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
NowMs() { awk '{ printf "%d\n", $1 * 1000 }' /proc/uptime; }
# CPU seconds (user + system) of a process, from /proc/PID/stat.
Cpu() {
    awk -v T="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / T }' "/proc/$1/stat"
}
PeakMiB() { awk '/^VmHWM:/ { printf "%.1f\n", $2 / 1024 }' "/proc/$1/status"; }

# The service: one instance (SQLite) or two sharing a private PostgreSQL cluster.
"$D" init-pki "$Root/pki" >/dev/null 2>&1
Database="sqlite:$Root/classroom.db"
Instances=1
if [ "$Backend" = postgresql ]; then
    for V in 17 16 15 14 13; do
        [ -x /usr/lib/postgresql/$V/bin/initdb ] && { PgBin=/usr/lib/postgresql/$V/bin; break; }
    done
    [ -n "$PgBin" ] || { echo "PostgreSQL is not installed" >&2; exit 2; }
    mkdir "$Root/pg"
    [ "$(id -u)" = 0 ] && chown nobody "$Root/pg"
    PgPort=$(FreePort)
    As "$PgBin/initdb" -D "$Root/pg" -A trust -U kx --no-sync >/dev/null
    As "$PgBin/pg_ctl" -D "$Root/pg" -l "$Root/pg/log.txt" -w \
        -o "-p $PgPort -k $Root/pg -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
    Database="host=127.0.0.1 port=$PgPort user=kx dbname=postgres"
    Instances=2
fi
I=1
while [ $I -le $Instances ]; do
    Port=$(FreePort)
    printf '[server]\nlisten = 127.0.0.1\nport = %s\nprefix = /api\ncert = %s/server.pem\nkey = %s/server.key\ndatabase = %s\nworkers = 300\n' \
        "$Port" "$Root/pki" "$Root/pki" "$Database" >"$Root/service$I.ini"
    echo "$Port" >"$Root/service$I.port"
    I=$((I + 1))
done
"$D" admin add anna --config "$Root/service1.ini" >"$Root/admin.key"
chmod 600 "$Root/admin.key"
Session=$("$D" session add --admin anna --config "$Root/service1.ini")
ServicePids=""
I=1
while [ $I -le $Instances ]; do
    "$D" serve --config "$Root/service$I.ini" 2>"$Root/service$I.log" &
    ServicePids="$ServicePids $!"
    Pids="$Pids $!"
    Port=$(cat "$Root/service$I.port")
    T=0
    until curl -sf --cacert "$Root/pki/ca.pem" "https://127.0.0.1:$Port/healthz" >/dev/null; do
        T=$((T + 1))
        [ $T -lt 200 ] || { echo "service $I did not come up" >&2; cat "$Root/service$I.log" >&2; exit 2; }
        sleep 0.1
    done
    I=$((I + 1))
done
Url() { echo "https://127.0.0.1:$(cat "$Root/service$1.port")/api"; }

# A station: a machine of its own under $Root/NAME.
Station() {
    mkdir -p "$Root/$1/home" "$Root/$1/run" "$Root/$1/data/KordavexIII"
}
# Runs the simulator headless as station $1 (GNU time writes its CPU seconds and peak memory).
StationRun() {
    S=$1
    shift
    env HOME="$Root/$S/home" XDG_RUNTIME_DIR="$Root/$S/run" XDG_CONFIG_HOME="$Root/$S/config" \
        KORDAVEX_SYSTEM_INI="$Root/$S/system.ini" KORDAVEX_INSTANCE_LOCK="$Root/$S/instance.lock" \
        KORDAVEX_CLASSROOM_TIMING=1 /usr/bin/time -f "%e %U %S %M" -o "$Root/$S/time" \
        "$K" --headless --no-fifo "$@" Datapath="$Root/$S/data"
}
Journal() { cat "$Root/$1"/data/KordavexIII/Journals/J* 2>/dev/null; }

# The trainer's scenario: a state saved by a short run of its own.
Station scenario
StationRun scenario --speed max --duration 10 --command SinusRate=70 --command LBBB=true \
    --save-state "$Root/scenario.dat" >/dev/null

# The trainees, started in groups of ten so that the service sees them register over a few
# seconds rather than all in one.
Start=$(NowMs)
I=1
while [ $I -le "$N" ]; do
    Station "t$I"
    Instance=$(((I - 1) % Instances + 1))
    StationRun "t$I" --classroom "trainee,type=web,url=$(Url $Instance),session=$Session,name=Trainee $I,ca=$Root/pki/ca.pem" \
        --save-state "$Root/t$I/state.dat" >"$Root/t$I/out.txt" 2>"$Root/t$I/err.txt" &
    echo $! >"$Root/t$I/pid"
    Pids="$Pids $!"
    [ $((I % 10)) -ne 0 ] || sleep 1
    I=$((I + 1))
done
# Until every trainee connected or gave up (a trainee that gets no answer for 20 s ends).
Failed=0
while :; do
    Connected=0
    Failed=0
    I=1
    while [ $I -le "$N" ]; do
        if grep -q "trainee connected" "$Root/t$I/out.txt"; then
            Connected=$((Connected + 1))
        elif ! kill -0 "$(cat "$Root/t$I/pid")" 2>/dev/null; then
            Failed=$((Failed + 1))
        fi
        I=$((I + 1))
    done
    [ $((Connected + Failed)) -lt "$N" ] || break
    sleep 0.5
done
echo "$Connected of $N trainees connected in $((($(NowMs) - Start) / 1000)) s"

# The trainer: the state load, then a command every $Period ms: integers, booleans, arrays,
# enumerations and actions.
Station trainer
set -- --classroom "trainer,type=web,url=$(Url 1),session=$Session,ca=$Root/pki/ca.pem,admin-file=$Root/admin.key" \
    --load-state "$Root/scenario.dat" --save-state "$Root/trainer.dat"
I=1
while [ $I -le "$C" ]; do
    At=$((1000 + I * Period))
    case $((I % 6)) in
    0) Cmd="LBBB=false" ;;
    1) Cmd="SinusRate=$((60 + I))" ;;
    2) Cmd="InductionChances=$((I % 50)),10,20,30" ;;
    3) Cmd="LBBB=true" ;;
    4) Cmd="AmplitudeRightVentricle=am0100mV" ;;
    5) Cmd="AVBlockIII" ;;
    esac
    set -- "$@" --command "@$At:$Cmd"
    I=$((I + 1))
done
set -- "$@" --duration $((2000 + (C + 1) * Period))
Cpu0=""
for P in $ServicePids; do Cpu0="$Cpu0 $(Cpu "$P")"; done
Start=$(NowMs)
if ! StationRun trainer "$@" >"$Root/trainer.out" 2>"$Root/trainer.err"; then
    echo "the trainer failed:" >&2
    cat "$Root/trainer.err" >&2
    exit 1
fi

# Every trainee ends with the trainer's session.
Failed=0
I=1
while [ $I -le "$N" ]; do
    if ! wait "$(cat "$Root/t$I/pid")"; then
        Failed=$((Failed + 1))
        echo "trainee $I failed: $(head -3 "$Root/t$I/err.txt")" >&2
    fi
    I=$((I + 1))
done
Wall=$(($(NowMs) - Start))
CpuLine=""
I=1
# One CPU reading per service, split into the positional parameters.
# shellcheck disable=SC2086
set -- $Cpu0
for P in $ServicePids; do
    CpuLine="$CpuLine
  service $I: CPU $(awk -v A="$1" -v B="$(Cpu "$P")" -v W="$Wall" 'BEGIN { printf "%.2f s over %.1f s wall (%.0f%% of a core)", B - A, W / 1000, 100 * (B - A) / (W / 1000) }'), peak memory $(PeakMiB "$P") MiB"
    shift
    I=$((I + 1))
done

# What the trainer queued, in order, and what each trainee applied, in order: the k-th applied
# item must be the k-th queued one. The state load's items (all but the last $C, one item per
# timed command) and the timed commands are counted apart: a load queues its items at once,
# and a trainee applies them one per heart loop cycle.
Journal trainer | sed -n 's/.*Classroom timing: queued \([^ ]*\) at \([0-9]*\).*/\1 \2/p' >"$Root/queued.txt"
Queued=$(wc -l <"$Root/queued.txt")
Loaded=$((Queued - C))
: >"$Root/latency.txt"
Complete=0
SameState=0
I=1
while [ $I -le "$N" ]; do
    Journal "t$I" | sed -n 's/.*Classroom timing: applied \([^ ]*\) at \([0-9]*\).*/\1 \2/p' >"$Root/t$I/applied.txt"
    if awk -v Who="trainee $I" -v Loaded="$Loaded" 'NR == FNR { Item[FNR] = $1; At[FNR] = $2; Q = FNR; next }
        { if ($1 != Item[FNR]) { printf "%s: applied %s as its command %d, the trainer gave %s\n", Who, $1, FNR, Item[FNR] > "/dev/stderr"; Bad = 1 }
          else printf "%s %.3f\n", FNR <= Loaded ? "load" : "timed", ($2 - At[FNR]) / 1000 >> Out; A = FNR }
        END { if (A != Q) { printf "%s: applied %d of %d commands\n", Who, A, Q > "/dev/stderr"; Bad = 1 } exit Bad }' \
        Out="$Root/latency.txt" "$Root/queued.txt" "$Root/t$I/applied.txt"; then
        Complete=$((Complete + 1))
    fi
    cmp -s "$Root/trainer.dat" "$Root/t$I/state.dat" && SameState=$((SameState + 1))
    I=$((I + 1))
done
# The trainees' own cost: CPU seconds in all, and their peak memory.
Trainees=$(cat "$Root"/t*/time | awk '{ E += $1; C += $2 + $3; M += $4; if ($4 > X) X = $4 }
    END { printf "%.1f%% of a core each while running (%.1f cores for all), peak memory %.1f MiB on average, %.1f MiB at most",
          100 * C / E, NR * C / E, M / NR / 1024, X / 1024 }')
# Percentiles of the sorted numbers in file $2: "p50 … p95 … p99 … max … (N samples)".
Pct() {
    sort -n "$1" | awk '{ V[NR] = $1 }
        function At(P, I) { I = int(P * NR) + 1; return V[I > NR ? NR : I] }
        END { if (NR == 0) { print "no samples"; exit }
              printf "p50 %.1f  p95 %.1f  p99 %.1f  max %.1f  (%d samples)", At(0.50), At(0.95), At(0.99), V[NR], NR }'
}
awk '$1 == "timed" { print $2 }' "$Root/latency.txt" >"$Root/latency.timed"
awk '$1 == "load" { print $2 }' "$Root/latency.txt" >"$Root/latency.load"
echo "web classroom, whole programs, $Backend, $Instances instance(s): 1 trainer, $N trainees, $Queued commands ($Loaded of a state load, $((Queued - Loaded)) timed)"
echo "  trainees that applied every command in order: $Complete of $N; with the trainer's state: $SameState of $N; failed programs: $Failed"
echo "  trainer's command to trainee applied (ms), timed commands: $(Pct "$Root/latency.timed")"
echo "  the same, the state load's items: $(Pct "$Root/latency.load")$CpuLine"
echo "  trainee programs: $Trainees"
[ "$Complete" = "$N" ] && [ "$SameState" = "$N" ] && [ "$Failed" = 0 ]
