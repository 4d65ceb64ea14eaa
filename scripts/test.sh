#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the sanitizer build.
# Usage: scripts/test.sh [normal|sanitize|clang]   (normal and sanitize when no argument is
# given; clang builds and tests with clang, which the code must also compile with)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}  # JOBS overrides the parallelism
generator=(); command -v ninja >/dev/null && generator=(-G Ninja)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" "${generator[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}
what=${1:-all}
if [ "$what" = all ] || [ "$what" = normal ]; then
  run build
fi
if [ "$what" = all ] || [ "$what" = sanitize ]; then
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run build-asan -DVELCAST_SANITIZE=ON -DVELCAST_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
fi
if [ "$what" = clang ]; then
  CC=clang CXX=clang++ run build-clang -DVELCAST_BENCH=OFF
fi
