#!/usr/bin/env bash
# Builds the fuzz target of backups (fuzz/FuzzBackup.h) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it for a while.
#
#   scripts/fuzz-backup.sh [seconds]      (600 by default)
#
# The build goes to build-fuzz/ (TABULON_FUZZ_BUILD_DIR), the growing corpus to
# build-fuzz/corpus/backup/ (seeded from fuzz/corpus/backup/), and any input that
# makes the target fail to build-fuzz/artifacts/backup/. Copy such an input into
# fuzz/regressions/backup/ when fixing it: the normal test run (tst_fuzz_backup)
# feeds every file there through the same entry point.
# Needs clang and libclang-rt-14-dev.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TABULON_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${1:-600}

if ! command -v clang++ >/dev/null; then
  echo "fuzz-backup.sh: clang is missing (apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi

sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULON_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_backup

# Every input is written to a file, as the restore takes files: keep them in memory.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

corpus="$build/corpus/backup"
artifacts="$build/artifacts/backup"
mkdir -p "$corpus" "$artifacts"
log="$build/fuzz_backup.log"
echo "== backup: ${seconds}s"
set +e
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_backup" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$here/fuzz/corpus/backup" >"$log" 2>&1
rc=$?
set -e
runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
found=$(find "$artifacts" -type f | wc -l)
printf 'backup %ss: %s runs, failing inputs %s\n' "$seconds" "$runs" "$found"
if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "failed (exit $rc); see $log and $artifacts" >&2
  grep -m5 -E 'ERROR|runtime error|SUMMARY|a damaged|a refused|lacks' "$log" >&2 || true
  exit 1
fi
