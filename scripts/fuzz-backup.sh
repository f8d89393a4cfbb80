#!/usr/bin/env bash
# Builds the fuzz target of backups (fuzz/FuzzBackup.h) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a while:
# scripts/fuzz.sh with the backup target alone.
#
#   scripts/fuzz-backup.sh [seconds]      (600 by default)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
exec "$here/scripts/fuzz.sh" "${1:-600}" backup
