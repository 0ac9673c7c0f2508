#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for a bounded
# time, several at once, each from its seed corpus in fuzz/corpus/<target>.
# Usage: tools/fuzz.sh [seconds per target, default 60] [target...]
#   targets are named without the fuzz_ prefix (header_file, ...); default all.
#   FUZZ_JOBS sets how many run at once (default: half the cores).
# Exits non-zero when any target finds a fault: a crash, a broken invariant, a
# sanitizer report, a leak, an input slower than 10 s or a memory blow-up. The
# reproducer is then in build-fuzz/fuzz-artifacts/<target>/, the log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! command -v clang++ >/dev/null; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang cmake >/dev/null
fi
if [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev" >/dev/null
fi

build=build-fuzz
cmake -S . -B "$build" -DTIDEMARK_FUZZ=ON -DTIDEMARK_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/fuzz_*.cc; do
    name="$(basename "$source" .cc)"
    targets+=("${name#fuzz_}")
  done
fi
jobs="${FUZZ_JOBS:-$(( $(nproc) / 2 ))}"
[ "$jobs" -ge 1 ] || jobs=1

logs="$build/fuzz-logs"
mkdir -p "$logs"
run_target() {
  local target="$1"
  local work="$build/fuzz-corpus/$target" artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$work" "$artifacts"
  rm -f "$logs/$target.rc"
  # New inputs go to the work corpus; the seeds in the repository stay as they are.
  local rc=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$target" \
    >"$logs/$target.log" 2>&1 || rc=$?
  echo "$rc" >"$logs/$target.rc"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  log="$logs/$target.log"
  if [ "$(cat "$logs/$target.rc" 2>/dev/null)" = 0 ]; then
    echo "$target: $(grep -E '^#[0-9]+' "$log" | tail -1)"
  else
    failed=1
    echo "$target: FINDING (log $log)"
    grep -E 'invariant broken|ERROR:|SUMMARY|Test unit written' "$log" | head -20 | sed 's/^/    /'
  fi
done
exit "$failed"
