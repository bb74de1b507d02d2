#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) and runs every fuzz_* target for the given number of seconds, all at once. A crash,
# a sanitizer report, an input that takes over 10 s or a field past its capacity fails the
# run; the input that did it is left in the build directory's artifacts/.
#   fuzz/run.sh [seconds, default 60] [build directory, default build-fuzz]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-60}
build=${2:-$root/build-fuzz}
command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is needed (scripts/install-deps.sh)" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DKAVRO_FUZZ=ON -DKAVRO_TESTS=OFF -DKAVRO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz -j"$(nproc)" >/dev/null

mkdir -p "$build/corpus" "$build/logs" "$build/artifacts"
names=()
pids=()
for target in "$build"/bin/fuzz_*; do
  name=$(basename "$target")
  short=${name#fuzz_}  # fuzz/corpus/<short>/ holds its seeds, fuzz/<short>.dict its words
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  # The seeds in the tree stay as they are; what the run finds goes to the build's corpus.
  if [ -d "$root/fuzz/corpus/$short" ]; then cp -n "$root/fuzz/corpus/$short"/* "$corpus"/ 2>/dev/null || true; fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/artifacts/$name-")
  if [ -f "$root/fuzz/$short.dict" ]; then options+=(-dict="$root/fuzz/$short.dict"); fi
  "$target" "${options[@]}" "$corpus" >"$build/logs/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
[ ${#names[@]} -gt 0 ] || { echo "fuzz/run.sh: no fuzz targets were built" >&2; exit 1; }

failed=0
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/${names[$i]}.log" | grep -o '[0-9]*$' || true)
    echo "ok: ${names[$i]}, ${runs:-?} inputs in ${seconds} s"
  else
    echo "FAIL: ${names[$i]} (log: $build/logs/${names[$i]}.log)" >&2
    tail -n 30 "$build/logs/${names[$i]}.log" >&2
    failed=$((failed + 1))
  fi
done
[ "$failed" -eq 0 ] || { echo "$failed fuzz target(s) failed" >&2; exit 1; }
