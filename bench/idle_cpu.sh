#!/usr/bin/env bash
# CPU that a waiting usered costs at its command prompt: the process's CPU time (user plus
# system) over ten seconds of wall time, as a share of one core. The target is under 1%;
# a program that spins while it waits would use 100%.
#   bench/idle_cpu.sh [build/bin] [seconds]
set -euo pipefail
bin="$(cd "${1:-build/bin}" && pwd)"
seconds=${2:-10}
work=$(mktemp -d /tmp/kavro-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin/make_demo_data" "$work" >/dev/null
mkfifo "$work/keys"
cd "$work"
KAVRO_CONSOLE=none KAVRO_KEYBOARD="$work/keys" "$bin/usered" </dev/null >/dev/null 2>&1 &
pid=$!
exec 3>"$work/keys"  # keeps the keyboard open
printf '\r' >&3     # Enter at the local logon: the sysop's own name
sleep 1              # start-up done, waiting at the prompt
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); w1=$(date +%s.%N)
printf 'q' >&3
exec 3>&-
wait "$pid" || true
awk -v t="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" 'BEGIN {
  cpu = t / hz; wall = w1 - w0; share = 100 * cpu / wall;
  printf "idle usered: %.3f s CPU over %.2f s wall = %.2f%% of one core (target < 1%%)\n", cpu, wall, share;
  exit share < 1 ? 0 : 1 }'
