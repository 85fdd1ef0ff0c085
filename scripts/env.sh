# Shared settings for the build and test scripts; sourced, not run.
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_ROOT=${BUILD_ROOT:-$REPO/build}

# The tests run on the deliverables' own 32-bit build wherever 32-bit Wine can
# start; on a kernel without 32-bit process support they run on a 64-bit build
# of the same sources in a 64-bit prefix. Which one can only be told once Wine
# is there, so a machine without it gets its tools installed first.
if [ -z "${KV_TEST_ARCH:-}" ]; then
  if [ ! -x /usr/lib/wine/wine ] || [ ! -x /usr/lib/wine/wine64 ]; then
    bash "$REPO/scripts/install-deps.sh" >&2
  fi
  if [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    KV_TEST_ARCH=i686
  else
    KV_TEST_ARCH=x86_64
  fi
fi
export KV_TEST_ARCH
TEST_BUILD=$BUILD_ROOT/$KV_TEST_ARCH
if [ "$KV_TEST_ARCH" = x86_64 ]; then
  export WINEARCH=win64
  export WINELOADER=/usr/lib/wine/wine64
  export WINESERVER=/usr/lib/wine/wineserver64
  WINE=/usr/lib/wine/wine64
else
  export WINEARCH=win32
  export WINELOADER=/usr/lib/wine/wine
  export WINESERVER=/usr/lib/wine/wineserver64
  [ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver32
  WINE=/usr/lib/wine/wine
fi
export WINEPREFIX=${KV_WINEPREFIX:-$TEST_BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine() { "$WINE" "$@"; }
wineserver() { "$WINESERVER" "$@"; }
