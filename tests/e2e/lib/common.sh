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

# run_headless KEYS ARGS...: usered headless in the current directory, typing KEYS (bash
# $'...' text); its screen in $work/dump, its exit code in `status`.
run_headless() {
  local keys=$1; shift
  printf '%s' "$keys" > "$work/keys"
  set +e
  KAVRO_CONSOLE=none KAVRO_KEYBOARD="$work/keys" KAVRO_SCREEN_DUMP="$work/dump" \
    timeout 20 "$bin/usered" "$@" </dev/null >"$work/stdout" 2>"$work/stderr"
  status=$?
  set -e
}

# The python3 that has pyte: Debian's python3-pyte installs for the system interpreter,
# which may not be the first python3 on the path.
pyte_python() {
  local candidate
  for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c "import pyte" 2>/dev/null; then echo "$candidate"; return 0; fi
  done
  echo "FAIL: no python3 with pyte (Debian's python3-pyte, from scripts/install-deps.sh)" >&2
  exit 1
}

# A TCP port on loopback that nothing listens on right now.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

finish() {
  if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
  echo "all checks passed"
}
