#!/usr/bin/env bash
# Builds usered and opens it at the console on demo data (a dozen players, the record
# screen file and a control file) in a fresh directory. Q quits. Installs and builds only
# what the demo needs, in build-demo/: no tests, no benchmarks.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh" --demo
cmake -S "$here" -B "$here/build-demo" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRO_TESTS=OFF >/dev/null
cmake --build "$here/build-demo" -j"$(nproc)" --target usered make_demo_data
demo="${KAVRO_DEMO_DIR:-$(mktemp -d /tmp/kavro-demo.XXXXXX)}"
mkdir -p "$demo"
# A directory with the demo's own screen file and control file had the demo before: its
# players are written afresh. Other files of those names stay, and the generator refuses.
own=$(mktemp -d /tmp/kavro-demo-own.XXXXXX)
"$here/build-demo/bin/make_demo_data" "$own" >/dev/null
force=
if cmp -s "$own/kv1.dat" "$demo/kv1.dat" && cmp -s "$own/kavro.cfg" "$demo/kavro.cfg"; then force=--force; fi
rm -rf "$own"
"$here/build-demo/bin/make_demo_data" $force "$demo"
cd "$demo"
set +e
"$here/build-demo/bin/usered"
code=$?
set -e
echo "usered ended with exit code $code; demo data in $demo"
exit $code
