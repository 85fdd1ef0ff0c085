#!/usr/bin/env bash
# Installs what is missing, then configures and builds (incrementally) the
# 32-bit deliverables and, where the tests need it, the 64-bit test build.
#   build.sh [--demo]
# --demo builds only what the demonstration runs: the 32-bit deliverables,
# and on the build it runs on the stand-ins, the inspector and the tools too.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/env.sh"
demo=0
[ "${1:-}" = --demo ] && demo=1
bash "$REPO/scripts/install-deps.sh"
archs=(i686)
[ "$KV_TEST_ARCH" = i686 ] || archs+=("$KV_TEST_ARCH")
for arch in "${archs[@]}"; do
  dir=$BUILD_ROOT/$arch
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$REPO" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-mingw.cmake" -DKV_ARCH="$arch" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  targets=()
  if [ $demo = 1 ]; then
    if [ "$arch" = "$KV_TEST_ARCH" ]; then targets=(--target demo); else targets=(--target deliverables); fi
  fi
  cmake --build "$dir" -j"${KV_JOBS:-$(nproc)}" "${targets[@]}"
done
bash "$REPO/scripts/make-prefix.sh"
