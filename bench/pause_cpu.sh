#!/usr/bin/env bash
# CPU that usered costs while it waits at a "[PAUSE]" prompt, which polls the keyboard
# without the toolkit's idle work: the process's CPU time (user plus system) over ten
# seconds of wall time, as a share of one core. The target is under 1%. The pause is the
# one after ',' on record 1 ("This is the first user record."); F10 then ends the run from
# inside the pause, so that the screen left at exit shows where usered waited.
#   bench/pause_cpu.sh [build/bin] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$here/build/bin}" && pwd)"
seconds=${2:-10}
work=$(mktemp -d /tmp/kavro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/make_demo_data" "$work" >/dev/null
mkfifo "$work/keys"
cd "$work"
KAVRO_CONSOLE=none KAVRO_KEYBOARD="$work/keys" KAVRO_SCREEN_DUMP="$work/dump" "$bin/usered" </dev/null >/dev/null 2>&1 &
pid=$!
exec 3>"$work/keys"  # keeps the keyboard open
printf '\r,' >&3     # Enter at the local logon, then ',' on the first record
sleep 1              # at the pause prompt
# The scheduler's count of the process's time on a CPU, in nanoseconds.
cpu_ns() { awk '{print $1}' "/proc/$pid/schedstat"; }
t0=$(cpu_ns); w0=$(date +%s.%N)
sleep "$seconds"
t1=$(cpu_ns); w1=$(date +%s.%N)
printf '\0\104' >&3  # F10: the pause takes the key, and the toolkit ends the call
exec 3>&-
wait "$pid" || true
if ! grep -q 'This is the first user record\.' "$work/dump" || ! grep -q '\[PAUSE\]' "$work/dump"; then
  echo "usered was not waiting at the pause prompt; the screen it left:" >&2
  head -25 "$work/dump" >&2
  exit 1
fi
awk -v t="$((t1 - t0))" -v w0="$w0" -v w1="$w1" 'BEGIN {
  cpu = t / 1e9; wall = w1 - w0; share = 100 * cpu / wall;
  printf "usered at a pause prompt: %.4f s CPU over %.2f s wall = %.3f%% of one core (target < 1%%)\n", cpu, wall, share;
  exit share < 1 ? 0 : 1 }'
