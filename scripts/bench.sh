#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test run).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$REPO/scripts/build.sh"
cd "$TEST_BUILD/bin"
# The AVI benchmark's file: 640x480 MS Video 1, 200 frames.
mkdir -p bench-media
[ -e bench-media/msvideo1-640x480.avi ] ||
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -frames:v 200 -c:v msvideo1 \
    bench-media/msvideo1-640x480.avi
for b in *_bench.exe; do
  echo "== $b"
  wine "$b" "$@"
done
