#!/usr/bin/env bash
# Builds Tabulon and runs every test: a PostgreSQL server is started on
# loopback for the tests that need one, and stopped again afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TABULON_BUILD_DIR:-$here/build}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"

pgdir=$(mktemp -d /tmp/tabulon-pg.XXXXXX)
cleanup() { "$here/scripts/pg-test-server.sh" stop "$pgdir" || true; rm -rf "$pgdir"; }
trap cleanup EXIT
if pgenv=$("$here/scripts/pg-test-server.sh" start "$pgdir" 2>"$pgdir.err"); then
  eval "$pgenv"
  echo "PostgreSQL test server on 127.0.0.1:$TABULON_TEST_PG_PORT"
else
  echo "NOTE: PostgreSQL test server could not be started; PostgreSQL tests will be skipped:" >&2
  cat "$pgdir.err" >&2 || true
fi
rm -f "$pgdir.err"

cd "$build"
ctest --output-on-failure -j2 "$@"
