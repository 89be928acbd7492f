#!/usr/bin/env bash
# Installs dependencies, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kordavex-ccache}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kordavex3
exec build/src/app/kordavex3 "$@"
