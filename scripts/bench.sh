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
# One wineserver for the whole run, and Wine's background services started
# detached from this script's output (a service holding it would keep a
# reader of the output waiting after the script ends).
start_wine() {
  wineserver -p || true  # one already running for the prefix serves as well
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
start_wine
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Every benchmark runs, whatever an earlier one did; the failed ones are
# named at the end and make the script fail. A crash ends a benchmark at once
# (its crash handler); a hang, or a crash that got past the handler into
# Wine's debugger, ends at the time bound: the benchmark is killed, and so is
# everything else in the prefix (the debugger is not its child), before the
# next one starts.
# No benchmark reads its input: /dev/null also keeps one (in timeout's own
# process group) from stopping on a read of the terminal.
limit=${KV_BENCH_TIMEOUT:-600}
failed=()
for b in *_bench.exe; do
  echo "== $b"
  rc=0
  timeout --kill-after=10 "$limit" "$WINE" "$b" "$@" </dev/null || rc=$?
  if [ $rc = 124 ] || [ $rc = 137 ]; then
    echo "== $b did not end within $limit s: killed"
    wineserver -k >/dev/null 2>&1 || true
    start_wine
    failed+=("$b (timed out)")
  elif [ $rc != 0 ]; then
    echo "== $b failed (exit code $rc)"
    failed+=("$b (exit code $rc)")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmarks that failed:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
