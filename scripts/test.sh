#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the sanitizer build.
# Usage: scripts/test.sh [normal|sanitize|clang] [BUILD-TYPE]   (normal and sanitize when no
# argument is given; clang builds and tests with clang, which the code must also compile with;
# a CMake build type such as Release builds in a folder of its own, build-Release, build-asan-Release, ...)
set -euo pipefail
usage="usage: scripts/test.sh [normal|sanitize|clang] [Debug|Release|RelWithDebInfo|MinSizeRel]"
source "$(dirname "$0")/lib.sh"
[ $# -le 2 ] || bad_usage "two arguments at most"
what=${1:-all}
type=${2:-}  # each build's own when not given: the default one, Debug for the sanitizer build
case $type in
  ""|Debug|Release|RelWithDebInfo|MinSizeRel) ;;
  *) bad_usage "no build type '$type'" ;;
esac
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
suffix=${type:+-$type}
if [ "$what" = all ] || [ "$what" = normal ]; then
  run build$suffix -DVELCAST_TESTS=ON -DVELCAST_BENCH=ON ${type:+-DCMAKE_BUILD_TYPE=$type}
fi
if [ "$what" = all ] || [ "$what" = sanitize ]; then
  # Optimised, sanitized frames are several times larger: a 64 MB stack keeps the nesting
  # that the calculation language allows within the engine's stack reserve.
  ( ulimit -s 65536 2>/dev/null || true
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run build-asan$suffix -DVELCAST_SANITIZE=ON -DVELCAST_BENCH=OFF -DCMAKE_BUILD_TYPE=${type:-Debug} )
fi
if [ "$what" = clang ]; then
  CC=clang CXX=clang++ run build-clang$suffix -DVELCAST_BENCH=OFF ${type:+-DCMAKE_BUILD_TYPE=$type}
fi
