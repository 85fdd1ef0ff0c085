#!/usr/bin/env bash
# Lists the stand-in control's board "KV447X-0" as a QNIMG driver service in
# the prefix's registry, where the KVAQN plug-in looks for boards
# ("remove" takes the entry away again).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/env.sh"
key='HKLM\System\CurrentControlSet\Services\KvqDemo'
if [ "${1:-}" = remove ]; then
  wine reg delete "$key" /f >/dev/null 2>&1 || true
  exit 0
fi
wine reg add "$key" /v QNIMG /t REG_SZ /d "" /f >/dev/null
wine reg add "$key\\KV447X-0" /v Enable /t REG_DWORD /d 1 /f >/dev/null
