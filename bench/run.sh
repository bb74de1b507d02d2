#!/usr/bin/env bash
# Every whole-process benchmark in one run, one after the other so that none disturbs
# another's figures: each script prints its figures beside their reference and target, and
# fails when a target is missed. At the end, one line per script says whether it met them.
#   bench/run.sh [build/bin]
# Also `cmake --build build --target bench`.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:-$here/../build/bin}" && pwd)" || exit 1
summary=()
failed=0
for script in "$here"/*.sh; do
  name=$(basename "$script" .sh)
  [ "$name" = run ] && continue
  echo "== $name"
  started=$SECONDS
  bash "$script" "$bin"
  status=$?
  if [ "$status" -eq 0 ]; then
    summary+=("$(printf '%-20s met its targets (%d s)' "$name" $((SECONDS - started)))")
  else
    summary+=("$(printf '%-20s FAILED (exit %d, %d s)' "$name" "$status" $((SECONDS - started)))")
    failed=$((failed + 1))
  fi
  echo
done
echo "== summary"
printf '%s\n' "${summary[@]}"
[ "$failed" -eq 0 ]
