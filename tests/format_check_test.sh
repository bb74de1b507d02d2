#!/usr/bin/env bash
# The tracked C++ files are laid out as .clang-format says: clang-format --dry-run -Werror
# over every one, which names each file that differs and what it would change.
#   tests/format_check_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
if ! command -v clang-format >/dev/null; then
  echo "FAIL: no clang-format (Debian's clang-format, from scripts/install-deps.sh)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${files[@]}"
echo "ok: the ${#files[@]} tracked C++ files are as .clang-format lays them out"
