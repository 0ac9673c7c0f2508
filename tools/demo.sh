#!/usr/bin/env bash
# Builds tidemark and runs its nightly control file on a copy of the demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh build >/dev/null
rm -rf demo-run
cp -r demo demo-run
cd demo-run
echo "--- before:"; ls -l MSGS
../build/tidemark -B -Fnightly.ctl
echo "--- after:"; ls -l MSGS
echo "--- log (demo-run/TIDEMARK.LOG):"; cat TIDEMARK.LOG 2>/dev/null || echo "(empty)"
