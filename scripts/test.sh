#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test; non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kordavex-ccache}"
JOBS="$(nproc)"

cmake --preset default >/dev/null
cmake --build --preset default -j "$JOBS"
ctest --preset default -j "$JOBS" --timeout 600

# The threaded core and heart-loop suites once more under the thread sanitizer.
if [[ "${KX_SKIP_TSAN:-0}" != "1" ]]; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$JOBS" --target kx_tsan_suites
  ctest --preset tsan -j "$JOBS" --timeout 600 -L tsan
fi
