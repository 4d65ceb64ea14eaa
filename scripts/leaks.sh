#!/usr/bin/env bash
# Leak run: valgrind over load, initialise, work, shutdown, unload cycles of the bundle
# (tests/soak/LeakCycles.cpp). What the bundle keeps for the life of the process on purpose
# (the two lists, the connection, bridgeDB) is named in tests/soak/lifetime.supp; anything
# else lost fails the run, and so does a loss that grows with the initialise rounds of one load.
# Prints the figures of each run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target leak_cycles >/dev/null
failed=0
run() {  # LOADS ROUNDS -> prints "definite indirect suppressed errors"
  local log
  log=$(mktemp)
  valgrind --leak-check=full --keep-debuginfo=yes --num-callers=40 --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --suppressions=tests/soak/lifetime.supp --error-exitcode=3 \
    build/tests/soak/leak_cycles "$1" "$2" >"$log" 2>&1 || true
  local d i s e
  d=$(grep -o 'definitely lost: [0-9,]* bytes' "$log" | grep -o '[0-9,]*' | tr -d , || true)
  i=$(grep -o 'indirectly lost: [0-9,]* bytes' "$log" | grep -o '[0-9,]*' | tr -d , || true)
  s=$(grep -o 'suppressed: [0-9,]* bytes' "$log" | grep -o '[0-9,]*' | tr -d , || true)
  e=$(grep -o 'ERROR SUMMARY: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if grep -q "leak cycles:" "$log"; then e=$((${e:-0} + 1)); grep "leak cycles:" "$log" >&2; fi
  # No leak summary at all means nothing was lost.
  echo "${d:-0} ${i:-0} ${s:-0} ${e:-1}"
  rm -f "$log"
}
printf '%-34s %10s %10s %12s %7s\n' run definite indirect suppressed errors
declare -A kept
for spec in "1 1" "3 1" "1 3"; do
  read -r loads rounds <<<"$spec"
  read -r d i s e <<<"$(run "$loads" "$rounds")"
  kept[$spec]=$s
  printf '%-34s %10s %10s %12s %7s\n' "$loads load(s), $rounds initialise(s) each" "$d" "$i" "$s" "$e"
  if [ "$d" != 0 ] || [ "$i" != 0 ] || [ "$e" != 0 ]; then failed=1; fi
done
# One load keeps one set however often it is initialised; each load keeps one set of its own.
one=${kept["1 1"]}; rounds=${kept["1 3"]}; loads=${kept["3 1"]}
if [ $((rounds * 100)) -gt $((one * 105)) ]; then echo "leaks: the kept set grows with initialise rounds"; failed=1; fi
if [ $((loads * 100)) -gt $((one * 315)) ]; then echo "leaks: more than one kept set a load"; failed=1; fi
[ $failed -eq 0 ] && echo "leaks: ok" || echo "leaks: FAILED"
exit $failed
