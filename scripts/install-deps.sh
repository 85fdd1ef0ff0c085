#!/usr/bin/env bash
# Installs the cross toolchain, Wine and the test tools on a Debian machine.
# Safe to run again: it only installs what is missing.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386

fi

pkgs=(cmake ninja-build g++-mingw-w64-i686-posix mingw-w64-tools libwine-dev wine wine32:i386 wine64 g++-mingw-w64-x86-64-posix
      googletest ffmpeg python3 cups-daemon cups-client printer-driver-cups-pdf poppler-utils
      xauth procps
      # Libraries Wine only recommends, which --no-install-recommends leaves
      # out, for both Wine builds: the CUPS client (without it Wine sees no
      # printer) and the font stack and Wine's own fonts (text in dialogs and
      # on printed pages).
      libcups2 libcups2:i386 libfreetype6 libfreetype6:i386 libfontconfig1 libfontconfig1:i386
      fonts-wine)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
