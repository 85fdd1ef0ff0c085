#!/usr/bin/env bash
# The module frame checked with the platform's own tools: exports by ordinal
# (objdump), regsvr32 register and unregister, the registry keys (reg query),
# then the host-side checks of FrameHostTest before and after unregistering.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/env.sh"
bin=$1
cd "$bin"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

# Exports of the 32-bit deliverable build and of the build the tests run on.
for arch in i686 "$KV_TEST_ARCH"; do
  dll=$BUILD_ROOT/$arch/bin/KvtestPlugin.dll
  exports=$($arch-w64-mingw32-objdump -p "$dll")
  for pair in "1 DllCanUnloadNow" "2 DllGetClassObject" "3 DllRegisterServer" "4 DllUnregisterServer"; do
    set -- $pair
    idx=$(( $1 - 1 ))  # the table lists ordinal - base (base 1)
    check "$arch export $2 at ordinal $1" "sed -n '/Ordinal\/Name Pointer/,\$p' <<<\"\$exports\" | grep -E '^\s*\[\s*$idx\]\s+$2$' >/dev/null"
    check "$arch ordinal base 1" "grep -q 'Ordinal Base.*1$' <<<\"\$exports\""
  done
done

wine kvregtlb.exe Plexane.tlb
check "regsvr32 registers" "wine regsvr32 /s KvtestPlugin.dll"
check "registering twice succeeds" "wine regsvr32 /s KvtestPlugin.dll"

clsid='{B5551280-3E0C-45E3-B92B-8D93D2B470D7}'
libid='{3FF3063C-E1D4-4991-AD79-9FE30337156A}'
desc='KV-Test Device Manager Plugin'
q() { wine reg query "$@" 2>/dev/null | tr -d '\r'; }
check "ProgID.1 key" "q 'HKCR\\KvtestPlugin.KvtestPluginImpl.1' | grep -q '$desc'"
check "ProgID.1 CLSID" "q 'HKCR\\KvtestPlugin.KvtestPluginImpl.1\\CLSID' | grep -qi '$clsid'"
check "ProgID CurVer" "q 'HKCR\\KvtestPlugin.KvtestPluginImpl\\CurVer' | grep -q 'KvtestPlugin.KvtestPluginImpl.1'"
check "ProgID CLSID" "q 'HKCR\\KvtestPlugin.KvtestPluginImpl\\CLSID' | grep -qi '$clsid'"
check "CLSID description" "q 'HKCR\\CLSID\\$clsid' | grep -q '$desc'"
check "CLSID ProgID" "q 'HKCR\\CLSID\\$clsid\\ProgID' | grep -q 'KvtestPlugin.KvtestPluginImpl.1'"
check "VersionIndependentProgID" "q 'HKCR\\CLSID\\$clsid\\VersionIndependentProgID' | grep -q 'KvtestPlugin.KvtestPluginImpl\$'"
check "Programmable" "q 'HKCR\\CLSID\\$clsid\\Programmable' >/dev/null"
check "InprocServer32 path" "q 'HKCR\\CLSID\\$clsid\\InprocServer32' | grep -qi 'KvtestPlugin.dll'"
check "ThreadingModel Apartment" "q 'HKCR\\CLSID\\$clsid\\InprocServer32' /v ThreadingModel | grep -q 'Apartment'"
check "TypeLib" "q 'HKCR\\CLSID\\$clsid\\TypeLib' | grep -qi '$libid'"
check "Implemented category" "q 'HKCR\\CLSID\\$clsid\\Implemented Categories\\{ABEB86A1-0BD5-11D4-8AE1-00A0C9A580D6}' >/dev/null"
check "category description under 800" "q 'HKCR\\Component Categories\\{ABEB86A1-0BD5-11D4-8AE1-00A0C9A580D6}' /v 800 | grep -q 'KVAX Device Manager Plugins'"
check "type library registered" "q 'HKCR\\TypeLib\\$libid\\1.0' | grep -q 'KV-Test Device Manager Plugin V1.0'"

check "host checks while registered" "wine frame_host_tests.exe --gtest_filter='Registered.*' --gtest_brief=1"

check "regsvr32 /u unregisters" "wine regsvr32 /u /s KvtestPlugin.dll"
check "CLSID key removed" "! q 'HKCR\\CLSID\\$clsid' >/dev/null"
check "ProgID keys removed" "! q 'HKCR\\KvtestPlugin.KvtestPluginImpl' >/dev/null && ! q 'HKCR\\KvtestPlugin.KvtestPluginImpl.1' >/dev/null"
check "host checks after unregistering" "wine frame_host_tests.exe --gtest_filter='Unregistered.*' --gtest_brief=1"

# Leave the prefix as the other tests expect it.
wine regsvr32 /s KvtestPlugin.dll
exit $fail
