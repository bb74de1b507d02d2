#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need; only what is missing.
#   scripts/install-deps.sh         everything: the build, the tests, the benchmarks, the fuzzers, packaging
#   scripts/install-deps.sh --demo  only what building the programs needs
set -euo pipefail
build=(build-essential cmake pkg-config libncurses-dev)
tests=(libgtest-dev libgmock-dev tmux python3 python3-pytest python3-pexpect python3-pyte ncurses-term strace clang clang-format
       libclang-rt-14-dev telnet picocom groff-base man-db systemd dpkg-dev lintian mandoc logrotate inetutils-inetd
       inetutils-telnetd procps time xterm xvfb)
# Only to show that our programs live beside its convert; its recommendations are large.
without_recommends=(imagemagick)
if [ "${1:-}" = --demo ]; then tests=() without_recommends=(); fi

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t plain < <(missing "${build[@]}" "${tests[@]}")
mapfile -t lean < <(missing "${without_recommends[@]}")
if [ $((${#plain[@]} + ${#lean[@]})) -gt 0 ]; then
  echo "Installing: ${plain[*]} ${lean[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root (apt-get install needs it), or install: ${plain[*]} ${lean[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  [ ${#plain[@]} -eq 0 ] || apt-get install -y -qq "${plain[@]}"
  [ ${#lean[@]} -eq 0 ] || apt-get install -y -qq --no-install-recommends "${lean[@]}"
fi
