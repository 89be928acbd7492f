#!/usr/bin/env bash
# Installs dependencies, builds and starts the program.
#
# Until the desktop window exists this starts the headless program: the simulation runs in
# real time until Ctrl-C. Extra arguments are passed on, e.g.
#   scripts/run.sh --duration 5000 --report-lag
#   scripts/run.sh Datapath=/some/folder --speed fast
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kordavex-ccache}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kordavex3
PROGRAM=build/src/app/kordavex3

# The installer's part: the program refuses to start without its user data folder, so make it
# (and nothing else) the first time, by the program's own folder rules.
USER_FOLDER="$("$PROGRAM" --create-user-folder "$@")"
echo "run.sh: user data folder: $USER_FOLDER"

echo "run.sh: starting the headless program (no desktop window yet):"
echo "run.sh:   $PROGRAM --headless $*"
echo "run.sh: the heart loop runs in real time until Ctrl-C unless --duration MS is given."
exec "$PROGRAM" --headless "$@"
