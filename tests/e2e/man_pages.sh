#!/usr/bin/env bash
# The manual pages render without a groff warning. (What they list of the KAVRO_ settings
# and the exit codes is one_source.sh's check; the installed pages' lint, the package test's.)
source "$(dirname "$0")/lib/common.sh"
src="$(cd "$(dirname "$0")/../.." && pwd)"

for page in "$src"/docs/man/*.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  check "$(basename "$page") renders without warnings${warnings:+: $warnings}" [ -z "$warnings" ]
done
finish
