#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test run).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$REPO/scripts/build.sh"
# The deliverables are the 32-bit build: it is measured wherever 32-bit Wine
# starts; elsewhere the 64-bit build of the same sources stands in.
if [ "$KV_TEST_ARCH" = i686 ]; then
  echo "benchmarks on the i686 build (the deliverables)"
else
  echo "benchmarks on the x86_64 build: 32-bit Wine does not start here, so the i686 deliverables cannot be measured"
fi
cd "$TEST_BUILD/bin"
# The AVI benchmark's file: 640x480 MS Video 1, 200 frames.
mkdir -p bench-media
[ -e bench-media/msvideo1-640x480.avi ] ||
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -frames:v 200 -c:v msvideo1 \
    bench-media/msvideo1-640x480.avi
# Every benchmark runs, whatever an earlier one did; the failed ones are
# named at the end and make the script fail.
failed=()
for b in *_bench.exe; do
  echo "== $b"
  if ! wine "$b" "$@"; then
    echo "== $b failed"
    failed+=("$b")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmarks that failed: ${failed[*]}" >&2
  exit 1
fi
