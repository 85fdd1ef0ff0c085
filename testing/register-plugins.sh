#!/usr/bin/env bash
# Registers the host's type library and every plug-in DLL in the bin folder
# with Wine's regsvr32, as an installation of the host and plug-ins would,
# and the stand-ins of outside controls.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/env.sh"
bin=${1:-$TEST_BUILD/bin}
cd "$bin"
wine kvregtlb.exe Plexane.tlb
# Stand-ins of the outside controls and devices the plug-ins use.
for dll in *Standin.dll KvTestCapture.dll; do
  [ -e "$dll" ] || continue
  wine regsvr32 /s "$dll" || { echo "regsvr32 $dll failed" >&2; exit 1; }
done
for dll in Kv*Plugin.dll; do
  [ -e "$dll" ] || continue
  wine regsvr32 /s "$dll" || { echo "regsvr32 $dll failed" >&2; exit 1; }
done
