#!/usr/bin/env bash
# Runs every hardening item and prints its figures: fuzzing, the fault sweep, the leak run,
# the multi-process soak and the listener load. Exits 1 when any item finds something wrong.
# Usage: scripts/harden.sh [--short]   (--short: the brief versions that CI runs)
set -uo pipefail
usage="usage: scripts/harden.sh [--short]"
source "$(dirname "$0")/lib.sh"
short=0
case $#:${1:-} in
  0:) ;;
  1:--short) short=1 ;;
  *) bad_usage "unknown arguments '$*'" ;;
esac
install_deps harden || exit 1
if [ $short -eq 1 ]; then
  fuzz_seconds=30; soak=(10 50 5); load=(2000 8)
else
  fuzz_seconds=60; soak=(60 250 25); load=(10000 8)
fi
build_tests || exit 1
status=0
item() {
  echo; echo "== $1"; shift
  "$@" || status=1
}
faults() {
  local ok=0
  build/tests/faults_tests 2>&1 | grep -E "faulted runs|^\[  (PASSED|FAILED)" || ok=1
  build/tests/faults_tests >/dev/null 2>&1 || ok=1
  [ $ok -eq 0 ] && echo "faults: ok" || echo "faults: FAILED (run build/tests/faults_tests)"
  return $ok
}
item "fuzzing ($fuzz_seconds s a target)" bash scripts/fuzz.sh "$fuzz_seconds"
item "fault sweep" faults
item "leak run" bash scripts/leaks.sh
item "multi-process soak" bash scripts/soak.sh "${soak[@]}"
item "listener load" bash scripts/load.sh "${load[@]}"
echo
[ $status -eq 0 ] && echo "harden: every item ok" || echo "harden: FAILED"
exit $status
