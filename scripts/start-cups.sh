#!/usr/bin/env bash
# Starts CUPS with a PDF printer so that printing tests have a real printer.
set -uo pipefail
if ! pgrep -x cupsd >/dev/null; then
  (cupsd >/dev/null 2>&1 || /usr/sbin/cupsd >/dev/null 2>&1) || true
  for _ in $(seq 50); do lpstat -r 2>/dev/null | grep -q 'is running' && break; sleep 0.1; done
fi
if ! lpstat -p PDF >/dev/null 2>&1; then
  lpadmin -p PDF -v cups-pdf:/ -E -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd >/dev/null 2>&1 || true
  lpoptions -d PDF >/dev/null 2>&1 || true
fi
# The printing tests need this printer: without it they fail, so say why here.
if ! lpstat -p PDF >/dev/null 2>&1; then
  echo "start-cups.sh: CUPS has no PDF printer (is printer-driver-cups-pdf installed and cupsd running?)" >&2
  exit 1
fi
