#!/usr/bin/env bash
# Builds tidemark and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"
