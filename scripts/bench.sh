#!/usr/bin/env bash
# Builds the benchmarks in release mode (in build-bench/), runs them, and prints each
# figure as a ratio against its floor measured in the same run, with its goal.
# Exits 1 when a goal is missed or a figure could not be measured.
# Usage: scripts/bench.sh [BENCHMARK-FILTER]   (a Google Benchmark regular expression)
#        scripts/bench.sh --build-only          (builds them, runs nothing: for CI)
set -euo pipefail
usage="usage: scripts/bench.sh [BENCHMARK-FILTER | --build-only]"
source "$(dirname "$0")/lib.sh"
[ $# -le 1 ] || bad_usage "one argument at most"
case ${1:-} in
  --build-only|"") ;;
  -*) bad_usage "unknown option '$1'" ;;
esac
install_deps bench
configure build-bench -DCMAKE_BUILD_TYPE=Release -DVELCAST_TESTS=OFF -DVELCAST_BENCH=ON >/dev/null
build build-bench bench_idle bench_url bench_events bench_fmhost
[ "${1:-}" = --build-only ] && exit 0
out=build-bench/results
rm -rf "$out"; mkdir -p "$out"
# A filter runs the floors too, so that the figures of the benchmarks it names can be given.
filter=() report=()
[ $# -gt 0 ] && filter=(--benchmark_filter="($1)|^Floor_") report=(--filter "$1")
# Each figure stands by the median of its repetitions; the fmhost ones run once, each a fixed
# count of requests.
run() {
  local b=$1; shift
  build-bench/bench/$b --benchmark_out="$out/$b.json" --benchmark_out_format=json "$@" "${filter[@]}"
}
run bench_idle --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run bench_url --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
run bench_events --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
run bench_fmhost
echo
base=${BENCH_DATA_DIR:-}
[ -z "$base" ] && { [ -w /dev/shm ] && base=/dev/shm || base=${TMPDIR:-/tmp}; }
echo "Data folders (the trigger database) under $base; BENCH_DATA_DIR chooses another place."
python3 bench/report.py "${report[@]}" "$out"/*.json
