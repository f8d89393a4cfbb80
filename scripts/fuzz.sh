#!/usr/bin/env bash
# Builds the fuzz targets of the readers of outside files with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a while.
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Targets: xls xlsx csv settings report para backup (all when none is named); 300 seconds
# each by default. The build goes to build-fuzz/ (TABULON_FUZZ_BUILD_DIR), the growing
# corpus of each target to build-fuzz/corpus/<target>/ (seeded from fuzz/corpus/), and
# any input that makes a target fail to build-fuzz/artifacts/<target>/. Copy such an
# input into fuzz/regressions/<target>/ when fixing it: the normal test run
# (tst_fuzz_regressions) feeds every file there through the same entry point.
# Needs clang and libclang-rt-14-dev (scripts/install-deps.sh --fuzz).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TABULON_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${1:-300}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(xls xlsx csv settings report para backup)

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang is missing; run scripts/install-deps.sh --fuzz" >&2
  exit 2
fi

sanitizers="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULON_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# Every input is written to a file, as the readers take files: keep them in memory.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

declare -A max_len=([xls]=32768 [xlsx]=16384 [csv]=8192 [settings]=4096 [report]=8192 [para]=16384 [backup]=16384)
status=0
summary=""
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  log="$build/fuzz_$t.log"
  echo "== $t: ${seconds}s"
  set +e
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    LSAN_OPTIONS=suppressions="$here/fuzz/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$here/fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
  found=$(find "$artifacts" -type f | wc -l)
  summary+=$(printf '%-9s %6ss %10s runs  coverage %6s  failing inputs %s' "$t" "$seconds" "$runs" "$cov" "$found")$'\n'
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "   failed (exit $rc); see $log and $artifacts" >&2
    grep -m5 -E 'ERROR|runtime error|SUMMARY' "$log" >&2 || true
  fi
done
printf '\n%s' "$summary"
exit $status
