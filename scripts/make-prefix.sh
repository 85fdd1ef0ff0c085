#!/usr/bin/env bash
# Makes the private Wine prefix with the null graphics driver (once).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
stamp=$WINEPREFIX/.kv-prefix-ready
[ -f "$stamp" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
echo "making Wine prefix $WINEPREFIX ($WINEARCH)"
wine wineboot -i >/dev/null 2>&1 || true
wineserver -w
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k || true
wineserver -w || true
touch "$stamp"
