#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server on loopback for the tests.
#   scripts/pg-test-server.sh start <dir>   prints the environment for the tests
#   scripts/pg-test-server.sh stop <dir>
#   scripts/pg-test-server.sh resume <dir>  starts a stopped server again, same port
set -euo pipefail
cmd=${1:?start|stop}
dir=${2:?directory}
port=${TABULON_TEST_PG_PORT:-$((50000 + RANDOM % 10000))}
[ "$cmd" = resume ] && port=$(cat "$dir/port")
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }

as_owner() {
  # The server refuses to run as root; use the postgres account then.
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  pwfile="$dir/pw"
  echo "tabulon-test" > "$pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"
  as_owner "$bindir/initdb" -D "$dir/data" -U tabulon --pwfile="$pwfile" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  echo "$port" > "$dir/port"
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off" start >/dev/null
  PGPASSWORD=tabulon-test "$bindir/psql" -h 127.0.0.1 -p "$port" -U tabulon -d postgres -q -c "create database tabulon_test" >/dev/null
  echo "export TABULON_TEST_PG_HOST=127.0.0.1 TABULON_TEST_PG_PORT=$port TABULON_TEST_PG_USER=tabulon TABULON_TEST_PG_PASSWORD=tabulon-test TABULON_TEST_PG_DB=tabulon_test"
  ;;
resume)
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off" start >/dev/null
  ;;
stop)
  [ -d "$dir/data" ] && as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast stop >/dev/null 2>&1 || true
  ;;
esac
