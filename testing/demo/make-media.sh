#!/usr/bin/env bash
# Makes the demonstration's sample media with ffmpeg (once) and the settings
# files that point the file plug-ins at them.
set -euo pipefail
out=$1
mkdir -p "$out"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for script in "$here"/make_*.py; do
  [ -e "$script" ] || continue
  python3 "$script" "$out"
done
