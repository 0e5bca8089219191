#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a short while from a
# copy of its seed corpus (the committed corpus stays as it is); fails when
# any target finds a crash or a broken property.
#
#   fuzz/run_smoke.sh [BUILD_DIR]     (default: build-fuzz beside fuzz/)
#
# FUZZ_SECONDS sets the time per target (30); CXX_FUZZ the compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-30}
targets=(command_tail file_names conversion)

compiler=${CXX_FUZZ:-}
if [ -z "$compiler" ]; then
  # The newest clang first: std::source_location needs clang 15 or later.
  for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++; do
    if command -v "$candidate" >/dev/null; then
      compiler=$candidate
      break
    fi
  done
fi
if [ -z "$compiler" ]; then
  echo "run_smoke.sh: no clang++ found" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DHEXSCRIB_FUZZ=ON \
  -DHEXSCRIB_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

# All targets at once: the run takes about as long as one of them.
pids=()
for target in "${targets[@]}"; do
  cp -r "$root/fuzz/corpus/$target" "$work/$target"
  "$build/fuzz/fuzz_$target" "$work/$target" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    >"$work/$target.log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "fuzz_$target: ok, $(grep -m1 '^stat::number_of_executed_units' "$work/$target.log" |
      sed 's/.*: *//') inputs"
  else
    failed=$((failed + 1))
    echo "fuzz_$target: FAILED; its log:"
    tail -n 60 "$work/$target.log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
