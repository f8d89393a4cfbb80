#!/usr/bin/env bash
# Renders the pictures of the user's guide into docs/screenshots/ from the
# current build: the main window, the table designer, a record editor of ten
# fields, the report designer, the summary with its chart and the lane
# console, drawn offscreen at 1366x768 on a fresh embedded database. Lane 1 of
# the console reads from the meter simulator over a socat pseudo-terminal pair
# when socat is installed. Windows this build does not have yet are skipped
# with a note.
#
#   scripts/screenshots.sh [OUTPUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TABULON_BUILD_DIR:-$here/build}
out=${1:-$here/docs/screenshots}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target tabulon-screenshots tabulon_delivered_files tabulon-metersim

tmp=$(mktemp -d /tmp/tabulon-shots.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

lane_args=()
if command -v socat >/dev/null; then
  socat pty,raw,echo=0,link="$tmp/lane1" pty,raw,echo=0,link="$tmp/lane1-meter" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$tmp/lane1-meter" ] && [ -e "$tmp/lane1" ] && break; sleep 0.1; done
  if [ -e "$tmp/lane1-meter" ]; then
    "$build/AppDir/tools/tabulon-metersim" "$tmp/lane1-meter" --reply ":1234.5" 2>/dev/null &
    pids+=($!)
    lane_args=(--lane1 "$tmp/lane1")
  fi
else
  echo "NOTE: socat is not installed; lane 1 of the console shows no reading"
fi

mkdir -p "$out"
cd "$here"
QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/tabulon-screenshots" \
  --appdir "$build/AppDir" --out "$out" "${lane_args[@]}"
