#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the layering check and the end-to-end
# tests of the real programs, then the unit tests again under the sanitizers.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
(cd "$here/build" && ctest --output-on-failure -j"$(nproc)" --timeout 300)
bash "$here/scripts/sanitize.sh"
