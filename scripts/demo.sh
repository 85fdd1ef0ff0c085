#!/usr/bin/env bash
# Builds everything, registers the plug-ins and runs the inspector, which lists
# the plug-ins of the category and their devices and keeps grabbed frames.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$REPO/scripts/build.sh"
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
bash "$REPO/testing/register-plugins.sh" "$TEST_BUILD/bin"
out=$REPO/out/demo
mkdir -p "$out"
bash "$REPO/testing/demo/make-media.sh" "$out/media"
cd "$TEST_BUILD/bin"
wine inspector.exe "$(winepath -w "$out" 2>/dev/null || echo "Z:${out//\//\\}")"
echo "pictures and reports are in $out"
