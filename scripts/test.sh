#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the sanitizer build.
# Usage: scripts/test.sh [normal|sanitize|clang]   (normal and sanitize when no argument is
# given; clang builds and tests with clang, which the code must also compile with)
set -euo pipefail
usage="usage: scripts/test.sh [normal|sanitize|clang]"
source "$(dirname "$0")/lib.sh"
[ $# -le 1 ] || bad_usage "one argument at most"
what=${1:-all}
case $what in
  all|normal|sanitize) install_deps test ;;
  clang) install_deps clang ;;
  *) bad_usage "no test build '$what'" ;;
esac
run() {
  local dir=$1; shift
  configure "$dir" "$@"
  build "$dir"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}
if [ "$what" = all ] || [ "$what" = normal ]; then
  run build -DVELCAST_TESTS=ON -DVELCAST_BENCH=ON
fi
if [ "$what" = all ] || [ "$what" = sanitize ]; then
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run build-asan -DVELCAST_SANITIZE=ON -DVELCAST_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
fi
if [ "$what" = clang ]; then
  CC=clang CXX=clang++ run build-clang -DVELCAST_BENCH=OFF
fi
