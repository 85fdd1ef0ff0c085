#!/usr/bin/env bash
# Registers the host's type library and every plug-in DLL in the bin folder
# with Wine's regsvr32, as an installation of the host and plug-ins would.
#   register-plugins.sh [--deliverables] [bin folder]
# --deliverables registers only the plug-ins we ship and removes the
# registration of the test-only plug-in (the demonstration uses this); without
# it the test-only plug-in is registered too, as the tests need it.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
deliverables=0
if [ "${1:-}" = --deliverables ]; then
  deliverables=1
  shift
fi
bin=${1:-$TEST_BUILD/bin}
test_only=(KvtestPlugin.dll)
cd "$bin"
wine kvregtlb.exe Plexane.tlb
is_test_only() { [[ " ${test_only[*]} " == *" $1 "* ]]; }
if [ $deliverables = 1 ]; then
  # A registration left by an earlier test run goes first.
  for dll in "${test_only[@]}"; do
    [ -e "$dll" ] && { wine regsvr32 /u /s "$dll" >/dev/null 2>&1 || true; }
  done
fi
for dll in Kv*Plugin.dll; do
  [ -e "$dll" ] || continue
  if [ $deliverables = 1 ] && is_test_only "$dll"; then continue; fi
  wine regsvr32 /s "$dll" || { echo "regsvr32 $dll failed" >&2; exit 1; }
done
