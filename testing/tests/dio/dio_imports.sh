#!/usr/bin/env bash
# The digital-I/O plug-in imports QNDAAPI32 by ordinal only, exactly the
# ordinals of the library's table, in the 32-bit deliverable build and in the
# build the tests run on; the stand-in exports the same ordinals by name.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/env.sh"
fail=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi; }

expected="11 12 13 14 41 46 47 51 71 73 74 80 97 120 300 301"
declare -A names=([11]=DaqOpenBoard [12]=DaqCloseBoard [13]=DaqAcquireSubsystem [14]=DaqFreeSubsystem
  [41]=DaqGetLineCount [46]=DaqCommitSettings [47]=DaqBeginOperation [51]=DaqDescribeError
  [71]=DaqSelectMode [73]=DaqReadPort [74]=DaqWritePort [80]=DaqEndOperation [97]=DaqListBoards
  [120]=DaqInstallNotifyHandler [300]=DaqAssignBoardValue [301]=DaqQueryBoardValue)

for arch in i686 "$KV_TEST_ARCH"; do
  bin=$BUILD_ROOT/$arch/bin
  dump=$($arch-w64-mingw32-objdump -p "$bin/KvdioPlugin.dll")
  # The import block of QNDAAPI32: "vma  hint/ordinal  name" rows up to the blank line.
  block=$(awk '/DLL Name: QNDAAPI32.dll/{on=1; next} on && /^[ \t]*$/{exit} on && /^[ \t]*[0-9a-f]+[ \t]/{print}' <<<"$dump")
  check "$arch imports QNDAAPI32" "[ -n \"\$block\" ]"
  # An entry by ordinal has the top bit of its thunk set.
  byname=$(awk 'substr($1, 1, 1) != "8"' <<<"$block")
  check "$arch no import by name" "[ -z \"\$byname\" ]"
  ords=$(while read -r thunk _; do echo $(( 0x${thunk: -4} )); done <<<"$block" | sort -n | tr '\n' ' ' | sed 's/ $//')
  check "$arch ordinals $expected" "[ \"\$ords\" = \"$expected\" ]" || echo "     got: $ords"

  sdump=$($arch-w64-mingw32-objdump -p "$bin/QNDAAPI32.dll")
  base=$(sed -n 's/^Ordinal Base\s*\([0-9]*\)$/\1/p' <<<"$sdump" | head -1)
  table=$(sed -n '/Ordinal\/Name Pointer/,$p' <<<"$sdump")
  for o in $expected; do
    idx=$(( o - base ))
    check "$arch stand-in exports ${names[$o]} at $o" "grep -qE '^\s*\[\s*$idx\]\s+${names[$o]}$' <<<\"\$table\""
  done
done
exit $fail
