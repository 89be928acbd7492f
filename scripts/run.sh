#!/usr/bin/env bash
# Installs dependencies, builds and starts the program.
#
# Under a display ($DISPLAY or $WAYLAND_DISPLAY) this opens the desktop window, which starts the
# simulation in real time once it is shown. Without a display it says so and starts the headless
# program instead: the simulation runs in real time until Ctrl-C. Extra arguments are passed on, e.g.
#   scripts/run.sh --duration 5000 --report-lag
#   scripts/run.sh Datapath=/some/folder --speed fast
#   scripts/run.sh --headless
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kordavex-ccache}"
# Paths relative to the checkout, so clones and work trees in other folders share the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kordavex3
PROGRAM=build/src/app/kordavex3

# The installer's part: the program refuses to start without its user data folder, so make it
# (and nothing else) the first time, by the program's own folder rules.
USER_FOLDER="$("$PROGRAM" --create-user-folder "$@")"
echo "run.sh: user data folder: $USER_FOLDER"

HEADLESS=0
for a in "$@"; do if [[ "$a" == "--headless" ]]; then HEADLESS=1; fi; done
if ((HEADLESS == 0)) && [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: starting the desktop window: $PROGRAM $*"
  exec "$PROGRAM" "$@"
fi
if ((HEADLESS == 0)); then
  echo "run.sh: no display (\$DISPLAY and \$WAYLAND_DISPLAY are unset): starting the headless program instead."
  set -- --headless "$@"
fi
echo "run.sh: starting the headless program: $PROGRAM $*"
echo "run.sh: the heart loop runs in real time until Ctrl-C unless --duration MS is given."
exec "$PROGRAM" "$@"
