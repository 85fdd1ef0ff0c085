#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test run).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$REPO/scripts/build.sh"
cd "$TEST_BUILD/bin"
for b in *_bench.exe; do
  echo "== $b"
  wine "$b" "$@"
done
