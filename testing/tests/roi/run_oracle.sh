#!/usr/bin/env bash
# Runs the tests that write random shapes and tracks, then checks what they
# wrote against the Python oracles: one CTest entry, so that the shapes are
# never written without being checked.
# Usage: run_oracle.sh <roi data folder> <roi_tests.exe> <runner and its arguments...>
set -euo pipefail
data=$1 exe=$2
shift 2
here=$(dirname "$0")
out="$data/out"
rm -f "$out/line_pixels.txt" "$out/ellipse_spans.txt" "$out/contour_tracks.txt"
"$@" "$exe" --gtest_filter='RoiContour.RandomTracksForTheOracle:RoiSpans.RandomShapesForTheFloatOracle'
python3 "$here/roi_files.py" random "$data"
