#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS seconds each (default 10) from the corpora kept in
# fuzz/corpus/<target>/. New inputs the fuzzer finds go to a scratch folder, not into the
# repository; a crash leaves its input in build-fuzz/findings/ and fails the run.
# Usage: scripts/fuzz.sh [SECONDS]   (KX_FUZZ_ONLY=part-of-a-name runs the matching targets only)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-10}"
if ! [[ "$SECONDS_EACH" =~ ^[0-9]+$ ]] || (( SECONDS_EACH < 1 )); then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kordavex-ccache}"
JOBS="$(nproc)"
BUILD=build-fuzz

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON -DKX_BUILD_UI=OFF \
  -DKX_BUILD_BENCH=OFF -DKX_BUILD_TESTS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null

# Every target of fuzz/CMakeLists.txt; its corpus is fuzz/corpus/<name without kx_fuzz_>
# (a target without a kept corpus starts from an empty one).
declare -A TARGETS=()
while read -r T; do
  TARGETS[$T]="${T#kx_fuzz_}"
done < <(grep -oE 'add_executable\((kx_fuzz_[a-z_]+)' fuzz/CMakeLists.txt | sed 's/add_executable(//')
if [[ -n "${KX_FUZZ_ONLY:-}" ]]; then
  for T in "${!TARGETS[@]}"; do [[ "$T" == *"$KX_FUZZ_ONLY"* ]] || unset "TARGETS[$T]"; done
fi
cmake --build "$BUILD" -j "$JOBS" --target "${!TARGETS[@]}"

mkdir -p "$BUILD/findings"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
FAILED=0
for T in $(printf '%s\n' "${!TARGETS[@]}" | sort); do
  CORPUS="fuzz/corpus/${TARGETS[$T]}"
  [[ -d "$CORPUS" ]] || CORPUS="$SCRATCH/$T-seed"
  mkdir -p "$SCRATCH/$T" "$CORPUS"
  echo "== $T: $SECONDS_EACH s from $CORPUS"
  if ! "$BUILD/fuzz/$T" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=4096 \
       -artifact_prefix="$BUILD/findings/$T-" -print_final_stats=1 "$SCRATCH/$T" "$CORPUS" \
       >"$SCRATCH/$T.log" 2>&1; then
    tail -n 60 "$SCRATCH/$T.log" >&2
    echo "== $T FAILED (input in $BUILD/findings/)" >&2
    FAILED=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$SCRATCH/$T.log" || true
  fi
done
exit "$FAILED"
