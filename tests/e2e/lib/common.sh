# Shared by the end-to-end scripts: a scratch directory, failure reporting, dump reading.
set -euo pipefail
bin="$(cd "${1:?bin directory}" && pwd)"
lib="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d /tmp/kavro-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# check DESCRIPTION COMMAND...: runs the command, counts a failure when it fails.
check() {
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# dump FILE text COL ROW LEN | attr COL ROW | cursor
dump() { python3 "$lib/dump.py" "$@"; }

# Runs usered headless in the current directory with the given keys (bash $'...' text).
run_headless() {
  local keys=$1
  printf '%s' "$keys" > "$work/keys"
  set +e
  KAVRO_CONSOLE=none KAVRO_KEYBOARD="$work/keys" KAVRO_SCREEN_DUMP="$work/dump" \
    timeout 20 "$bin/usered" </dev/null >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
}

finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}
