#!/usr/bin/env bash
# Builds usered and opens it at the console on demo data (a dozen players, the record
# screen file and a control file) in a fresh directory. Q quits.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
demo="${KAVRO_DEMO_DIR:-$(mktemp -d /tmp/kavro-demo.XXXXXX)}"
mkdir -p "$demo"
"$here/build/bin/make_demo_data" "$demo"
cd "$demo"
set +e
"$here/build/bin/usered"
code=$?
set -e
echo "usered ended with exit code $code; demo data in $demo"
exit $code
