#!/usr/bin/env bash
# The classroom database server on the trainer's PC: a private Firebird server instance whose
# configuration, security database, classroom database, lock files and log all live in one data
# folder. It does not use or change the system's Firebird service.
#
#   classroom-db.sh start|stop|status [--port N] [--data DIR] [--bind ADDRESS]
#                   [--ssf FILE] [--trainee-password TEXT]
#
# start   sets the instance up when needed (database from classroom-fb.sql, users, roles) and
#         starts the server; does nothing when it already runs. Idempotent, never asks.
# stop    stops the server of this data folder.
# status  says whether it runs; exit code 0 running, 3 stopped.
#
# The port is --port, else "DataExchangePort" of the CLASSROOM.SSF named by --ssf (or
# $KORDAVEX_CLASSROOM_SSF), else 3050. The data folder is --data, else $KORDAVEX_CLASSROOM_DATA,
# else /var/lib/kordavex3/classroom for root and ~/.local/share/kordavex3/classroom for others.
# Trainees log in as "classroom" (password: --trainee-password, default the program's default
# database password); the trainer logs in as "classroomtrainer" with the password written to
# DATA/trainer.password (mode 0600), which the trainer's program reads.
set -euo pipefail

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SQL="$SCRIPT_DIR/classroom-fb.sql"
SERVER_BIN="${KORDAVEX_FIREBIRD_SERVER:-/usr/sbin/firebird}"
ISQL="${KORDAVEX_ISQL:-isql-fb}"

usage() {
  sed -n '5,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[[ $# -ge 1 ]] || usage
ACTION="$1"
shift
PORT=""
DATA="${KORDAVEX_CLASSROOM_DATA:-}"
BIND="0.0.0.0"
SSF="${KORDAVEX_CLASSROOM_SSF:-}"
TRAINEE_PASSWORD="study4096desk"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --port) PORT="${2:-}"; shift 2 ;;
    --data) DATA="${2:-}"; shift 2 ;;
    --bind) BIND="${2:-}"; shift 2 ;;
    --ssf) SSF="${2:-}"; shift 2 ;;
    --trainee-password) TRAINEE_PASSWORD="${2:-}"; shift 2 ;;
    *) echo "classroom-db: unknown option $1" >&2; usage ;;
  esac
done

if [[ -z "$PORT" && -n "$SSF" && -r "$SSF" ]]; then
  # Key names compare without regard to case, as in every settings file.
  PORT="$(awk -F= 'BEGIN{IGNORECASE=1} /^\[/{s=tolower($0)} s=="[network]" && tolower($1)~/^[ \t]*dataexchangeport[ \t]*$/ {gsub(/[ \t\r]/,"",$2); print $2; exit}' "$SSF")"
fi
PORT="${PORT:-3050}"
if ! [[ "$PORT" =~ ^[0-9]+$ ]] || ((PORT < 1 || PORT > 65535)); then
  echo "classroom-db: the port must be a number from 1 to 65535, not \"$PORT\"" >&2
  exit 2
fi
if [[ -z "$DATA" ]]; then
  if [[ $(id -u) -eq 0 ]]; then DATA=/var/lib/kordavex3/classroom; else DATA="${XDG_DATA_HOME:-$HOME/.local/share}/kordavex3/classroom"; fi
fi
case "$TRAINEE_PASSWORD" in *"'"*|*'"'*|"") echo "classroom-db: the trainee password must not be empty or hold quotes" >&2; exit 2 ;; esac

PIDFILE="$DATA/server.pid"
ROOT="$DATA/root"

running_pid() {
  [[ -r "$PIDFILE" ]] || return 1
  local pid
  pid="$(cat "$PIDFILE" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  kill -0 "$pid" 2>/dev/null || return 1
  # A reused process number is not our server.
  [[ "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" == "$(readlink -f "$SERVER_BIN")" ]] || return 1
  echo "$pid"
}

instance_env() {
  export FIREBIRD="$ROOT" FIREBIRD_LOCK="$DATA/lock" FIREBIRD_TMP="$DATA/tmp"
}

random_password() {
  # Srp accepts long passwords; 20 characters of letters and digits.
  head -c 30 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c 1-20
}

write_config() {
  mkdir -p "$ROOT" "$DATA/lock" "$DATA/tmp"
  chmod 0700 "$DATA"
  cat >"$ROOT/firebird.conf" <<EOF
# Written by classroom-db.sh; changed again at every start.
RemoteServicePort = $PORT
RemoteBindAddress = $BIND
SecurityDatabase = $DATA/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
ServerMode = Super
RemoteAccess = true
EOF
  cat >"$ROOT/databases.conf" <<EOF
classroom = $DATA/classroom.fdb
security.db = $DATA/security3.fdb
EOF
}

isql_embedded() {
  # Embedded access to the instance's files: only while its server is not running.
  ISC_USER=SYSDBA "$ISQL" -q -b "$@"
}

set_up() {
  instance_env
  if [[ ! -f "$DATA/security3.fdb" ]]; then
    rm -f "$DATA/security3.fdb.tmp"
    echo "create database '$DATA/security3.fdb.tmp' user 'SYSDBA';" | isql_embedded >/dev/null
    mv "$DATA/security3.fdb.tmp" "$DATA/security3.fdb"
  fi
  local sysdba trainer
  umask 077
  [[ -s "$DATA/sysdba.password" ]] || random_password >"$DATA/sysdba.password"
  [[ -s "$DATA/trainer.password" ]] || random_password >"$DATA/trainer.password"
  chmod 0600 "$DATA/sysdba.password" "$DATA/trainer.password"
  sysdba="$(cat "$DATA/sysdba.password")"
  trainer="$(cat "$DATA/trainer.password")"
  # Users of the Srp plugin; "create or alter" keeps this step repeatable.
  isql_embedded "$DATA/security3.fdb" >/dev/null <<EOF
create or alter user SYSDBA password '$sysdba' using plugin Srp;
create or alter user classroom password '$TRAINEE_PASSWORD' using plugin Srp;
create or alter user classroomtrainer password '$trainer' using plugin Srp;
commit;
EOF
  if [[ ! -f "$DATA/classroom.fdb" ]]; then
    rm -f "$DATA/classroom.fdb.tmp"
    echo "create database '$DATA/classroom.fdb.tmp' user 'SYSDBA' default character set utf8;" | isql_embedded >/dev/null
    isql_embedded "$DATA/classroom.fdb.tmp" -i "$SQL" >/dev/null
    isql_embedded "$DATA/classroom.fdb.tmp" >/dev/null <<EOF
grant classroomrole to user classroom;
grant classroommasterrole to user classroomtrainer;
commit;
EOF
    mv "$DATA/classroom.fdb.tmp" "$DATA/classroom.fdb"
  fi
}

port_open() {
  local host="$BIND"
  [[ "$host" == "0.0.0.0" ]] && host=127.0.0.1
  (exec 3<>"/dev/tcp/$host/$PORT") 2>/dev/null
}

start() {
  if pid="$(running_pid)"; then
    echo "classroom-db: running (pid $pid, data $DATA)"
    return 0
  fi
  if [[ ! -x "$SERVER_BIN" ]]; then
    echo "classroom-db: the Firebird server $SERVER_BIN is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  mkdir -p "$DATA"
  # One start at a time for this data folder.
  exec 9>"$DATA/.start.lock"
  flock 9
  if pid="$(running_pid)"; then
    echo "classroom-db: running (pid $pid, data $DATA)"
    return 0
  fi
  write_config
  set_up
  instance_env
  setsid "$SERVER_BIN" </dev/null >>"$DATA/server.log" 2>&1 &
  echo $! >"$PIDFILE"
  for _ in $(seq 1 300); do
    if port_open; then
      echo "classroom-db: started (pid $(cat "$PIDFILE"), port $PORT, data $DATA)"
      return 0
    fi
    if ! running_pid >/dev/null; then break; fi
    sleep 0.1
  done
  echo "classroom-db: the server did not start; see $DATA/server.log and $ROOT/firebird.log" >&2
  tail -n 15 "$DATA/server.log" "$ROOT/firebird.log" >&2 2>/dev/null || true
  tail -n 20 "$DATA/server.log" "$ROOT/firebird.log" >&2 2>/dev/null || true
  stop >/dev/null || true
  return 1
}

stop() {
  local pid
  if ! pid="$(running_pid)"; then
    rm -f "$PIDFILE"
    echo "classroom-db: stopped"
    return 0
  fi
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  rm -f "$PIDFILE"
  echo "classroom-db: stopped"
}

status() {
  if pid="$(running_pid)"; then
    echo "classroom-db: running (pid $pid, port $(awk -F= '/^RemoteServicePort/{gsub(/ /,"",$2);print $2}' "$ROOT/firebird.conf"), data $DATA)"
    return 0
  fi
  echo "classroom-db: stopped (data $DATA)"
  return 3
}

case "$ACTION" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) usage ;;
esac
