#!/usr/bin/env bash
# Builds Tabulon and starts it on the embedded default database. On the first
# run it writes Para.wdv (SQLite, tabulon.db beside the program) and creates
# the delivered database; later runs keep both.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TABULON_BUILD_DIR:-$here/build}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

appdir="$build/AppDir"
if [ ! -f "$appdir/Para.wdv" ]; then
  "$appdir/SetDataBaseConnection/SetDataBaseConnection" --backend sqlite --database tabulon.db --create
fi
exec "$appdir/tabulon" "$@"
