#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test; non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kordavex-ccache}"
# Paths relative to the checkout, so clones and work trees in other folders share the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
JOBS="$(nproc)"

cmake --preset default >/dev/null
cmake --build --preset default -j "$JOBS"
ctest --preset default -j "$JOBS" --timeout 600

# The threaded core and heart-loop suites once more under the thread sanitizer.
if [[ "${KX_SKIP_TSAN:-0}" != "1" ]]; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$JOBS" --target kx_tsan_suites
  TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp" \
    ctest --preset tsan -j "$JOBS" --timeout 600 -L tsan
fi

# The engine suites once more under the address and undefined-behaviour sanitizers; any
# finding fails the run.
if [[ "${KX_SKIP_ASAN:-0}" != "1" ]]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$JOBS" --target kx_asan_suites
  ASAN_OPTIONS="detect_leaks=1" \
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest --preset asan -j "$JOBS" --timeout 600 -L asan
fi

# The libFuzzer targets from their corpora, KX_FUZZ_SECONDS seconds each (off unless set: the
# sanitized clang build they need is not counted into the CI time budget yet).
if [[ "${KX_FUZZ_SECONDS:-0}" != "0" ]]; then
  scripts/fuzz.sh "$KX_FUZZ_SECONDS"
fi
