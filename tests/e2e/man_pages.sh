#!/usr/bin/env bash
# The manual pages: each renders without a warning, and kavro-usered(1) names every KAVRO_
# setting that the README's host configuration lists or the Linux start reads, so that the
# pages cannot fall behind the programs. The check is shown to fail on a page without one.
source "$(dirname "$0")/lib/common.sh"
src="$(cd "$(dirname "$0")/../.." && pwd)"

for page in "$src"/docs/man/*.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  check "$(basename "$page") renders without warnings${warnings:+: $warnings}" [ -z "$warnings" ]
done

# Whole names from the README's "Host configuration" (with its "Lines"), and the names or
# name stems (KAVRO_COM, KAVRO_DRIVE_) the start-up code spells out.
readme_names=$(sed -n '/^## Host configuration/,/^## [^#]/p' "$src/README.md" | grep -o 'KAVRO_[A-Z0-9_]*' | sort -u)
code_names=$(grep -rhoE '"KAVRO_[A-Z0-9_]*"' "$src/posix" | tr -d '"' | sort -u)
check "the README's host configuration names settings" [ -n "$readme_names" ]
check "the start-up code names settings" [ -n "$code_names" ]

# missing_from PAGE: the names the page lacks, one a line.
missing_from() {
  local name
  for name in $readme_names; do grep -qw -- "$name" "$1" || echo "$name"; done
  for name in $code_names; do grep -qF -- "$name" "$1" || echo "$name"; done
}
missing=$(missing_from "$src/docs/man/kavro-usered.1")
check "kavro-usered.1 names every KAVRO_ setting${missing:+ but: $(echo $missing)}" [ -z "$missing" ]

sed 's/KAVRO_LOCK_WAIT/KAVRO_LOCK_TIME/g' "$src/docs/man/kavro-usered.1" > "$work/without.1"
check "the check finds a page without KAVRO_LOCK_WAIT" [ "$(missing_from "$work/without.1" | sort -u)" = KAVRO_LOCK_WAIT ]
finish
