#!/bin/sh
# Runs a test program as the user "nobody" when started as root, so that a
# read-only directory is read-only for it too; otherwise runs it as it is.
# Falls back to running it as root where nobody cannot reach the program.
as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups --"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null 2>&1 && $as_nobody test -x "$1"; then
  exec $as_nobody env HOME="${TMPDIR:-/tmp}" "$@"
fi
exec "$@"
