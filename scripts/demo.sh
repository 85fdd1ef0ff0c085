#!/usr/bin/env bash
# Builds what the demonstration runs (not the tests), registers the plug-ins
# and runs the inspector, which lists the plug-ins of the category and their
# devices and keeps grabbed frames.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
bash "$REPO/scripts/build.sh" --demo
wineserver -p || true  # one already running for the prefix serves as well
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'bash "$REPO/testing/demo/kvaqn-boards.sh" remove; wineserver -k >/dev/null 2>&1 || true' EXIT
bash "$REPO/testing/register-plugins.sh" --deliverables "$TEST_BUILD/bin"
bash "$REPO/testing/demo/kvaqn-boards.sh"
out=$REPO/out/demo
mkdir -p "$out"
bash "$REPO/testing/demo/make-media.sh" "$out/media"
cd "$TEST_BUILD/bin"
winpath() { echo "Z:${1//\//\\}"; }
args=()
for f in "$out"/media/*.settings; do
  [ -e "$f" ] || continue
  progid=$(basename "$f" .settings)
  args+=("$progid=$(winpath "$f")")
done
wine inspector.exe "$(winpath "$out")" "${args[@]}"
echo "pictures and reports are in $out"
