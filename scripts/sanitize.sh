#!/usr/bin/env bash
# Builds the unit tests with the address and undefined-behaviour sanitizers into
# build-sanitize/ and runs them: any out-of-bounds access, leak or undefined behaviour fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKAVRO_SANITIZE=ON -DKAVRO_TESTS=ON -DKAVRO_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --output-on-failure -j"$(nproc)" --timeout 300 -E '^(e2e_|fuzz_|layering_|format_)'
