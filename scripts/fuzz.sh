#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a set time
# from its seed corpus (fuzz/corpus/<target>/; new inputs go to build-fuzz/corpus/<target>/,
# the seeds are not touched). Prints, for each target, the inputs tried and the crashes found.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60 seconds, every target)
set -euo pipefail
usage="usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (SECONDS: 1 or more; TARGET: fuzz_calc fuzz_request fuzz_triggers fuzz_strings)"
source "$(dirname "$0")/lib.sh"
all=(fuzz_calc fuzz_request fuzz_triggers fuzz_strings)
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  whole_number "$1" 1 100000000 || bad_usage "bad number of seconds '$1'"
  seconds=$1; shift
fi
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || bad_usage "no fuzz target '$t'"
done
install_deps fuzz
CC=clang CXX=clang++ configure build-fuzz -DVELCAST_FUZZ=ON -DVELCAST_TESTS=OFF \
  -DVELCAST_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build build-fuzz "${targets[@]}"
# Leaks are checked after every input; the bundle's lifetime keepers at exit belong to the leak run.
export ASAN_OPTIONS=leak_check_at_exit=0:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
printf '%-14s %10s %8s %s\n' target inputs crashes result
for t in "${targets[@]}"; do
  work=build-fuzz/corpus/$t; artifacts=build-fuzz/artifacts/$t/
  rm -rf "$artifacts"; mkdir -p "$work" "$artifacts"
  log=build-fuzz/$t.log
  set +e
  build-fuzz/fuzz/$t -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -timeout=20 -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  crashes=$(find "$artifacts" -type f | wc -l)
  if [ $rc -eq 0 ] && [ "$crashes" -eq 0 ]; then result=ok; else result="FAILED (see $log)"; failed=1; fi
  printf '%-14s %10s %8s %s\n' "$t" "${runs:-0}" "$crashes" "$result"
done
exit $failed
