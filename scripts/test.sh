#!/usr/bin/env bash
# Builds everything and runs every test under Wine.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$REPO/scripts/build.sh"
bash "$REPO/scripts/start-cups.sh"
wineserver -p || true  # one already running for the prefix serves as well
# Start Wine's background services now, detached from CTest's output pipes
# (a service that inherits a test's pipe would keep that test from ending).
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
cd "$TEST_BUILD"
echo "running the tests on the $KV_TEST_ARCH build"
# At most four tests at a time unless KV_JOBS says otherwise: more Wine
# processes starting at once than that only load the machine.
jobs=${KV_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}
ctest --output-on-failure -j"$jobs" --timeout 300 "$@"
