#!/usr/bin/env bash
# Leak run: valgrind over load, initialise, work, shutdown, unload cycles of the bundle
# (tests/soak/LeakCycles.cpp). What the bundle keeps for the life of the process on purpose
# (the two lists, the connection, bridgeDB) is named in tests/soak/lifetime.supp; anything
# else lost fails the run, and so does a kept set that grows with the initialise rounds of
# one load, or more than one kept set a load.
# Prints the figures of each run, and the blocks kept under each name.
# Usage: scripts/leaks.sh
set -euo pipefail
usage="usage: scripts/leaks.sh"
source "$(dirname "$0")/lib.sh"
[ $# -eq 0 ] || bad_usage "no arguments"
install_deps leaks
build_tests leak_cycles >/dev/null
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs LOADS ROUNDS; prints "definite indirect suppressed errors" and writes the blocks kept
# under each name of lifetime.supp, one "BLOCKS NAME" a line, into $work/kept-LOADS-ROUNDS.
#
# The suppressed total of the summary is no measure of the kept set: valgrind counts a block as
# suppressed only when it is lost, and SQLite's blocks (all but some 260 bytes of the set) are
# lost only while no stray copy of a pointer to them is left in memory that valgrind scans (a
# register, a stack slot, a reused buffer). With such a copy they count as still reachable, and
# the total drops to the system's own few blocks. So the suppressions match every kind of leak,
# and the check compares the blocks that valgrind lists under each name (-v).
run() {
  local log=$work/log kept=$work/kept-$1-$2
  valgrind -v --leak-check=full --keep-debuginfo=yes --num-callers=40 --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --suppressions=tests/soak/lifetime.supp --error-exitcode=3 \
    build/tests/soak/leak_cycles "$1" "$2" >"$log" 2>&1 || true
  sed -n 's/.*used_suppression: *[0-9]* \(.*\) tests\/soak\/lifetime\.supp:[0-9]* suppressed: [0-9,]* bytes in \([0-9,]*\) blocks.*/\2 \1/p' \
    "$log" | tr -d , | sort -k2 >"$kept"
  local d i s e
  d=$(grep -o 'definitely lost: [0-9,]* bytes' "$log" | grep -o '[0-9,]*' | tr -d , || true)
  i=$(grep -o 'indirectly lost: [0-9,]* bytes' "$log" | grep -o '[0-9,]*' | tr -d , || true)
  s=$(grep -E '^==[0-9]+== +suppressed: [0-9,]* bytes' "$log" | grep -o '[0-9,]* bytes' | tr -dc 0-9 || true)
  e=$(grep -o 'ERROR SUMMARY: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  if grep -q "leak cycles:" "$log"; then e=$((${e:-0} + 1)); grep "leak cycles:" "$log" >&2; fi
  # No leak summary at all means nothing was lost.
  echo "${d:-0} ${i:-0} ${s:-0} ${e:-1}"
}
printf '%-34s %10s %10s %12s %7s\n' run definite indirect suppressed errors
for spec in "1 1" "3 1" "1 3"; do
  read -r loads rounds <<<"$spec"
  read -r d i s e <<<"$(run "$loads" "$rounds")"
  printf '%-34s %10s %10s %12s %7s\n' "$loads load(s), $rounds initialise(s) each" "$d" "$i" "$s" "$e"
  if [ "$d" != 0 ] || [ "$i" != 0 ] || [ "$e" != 0 ]; then failed=1; fi
done
# One load keeps one set however often it is initialised; each load keeps one set of its own.
# SQLite's own blocks may differ a little from one open of the file to the next (5%); the
# system's own are counted exactly.
echo
printf '%-60s %8s %8s %8s\n' "blocks kept under each name of lifetime.supp" "1 x 1" "3 x 1" "1 x 3"
count() {  # RUN NAME -> the blocks kept under NAME in RUN
  awk -v n="$2" '{ b = $1; $1 = ""; if (substr($0, 2) == n) s += b } END { print s + 0 }' "$work/kept-$1"
}
names=$(cut -d' ' -f2- "$work"/kept-* | sort -u)
while IFS= read -r name; do
  [ -n "$name" ] || continue
  one=$(count 1-1 "$name"); loads=$(count 3-1 "$name"); rounds=$(count 1-3 "$name")
  printf '%-60s %8s %8s %8s\n' "$name" "$one" "$loads" "$rounds"
  slack=0; [[ $name == *SQLite* ]] && slack=5
  if [ $((rounds * 100)) -gt $((one * (100 + slack))) ]; then
    echo "leaks: '$name' grows with initialise rounds"; failed=1
  fi
  if [ $((loads * 100)) -gt $((one * 3 * (100 + slack))) ]; then
    echo "leaks: '$name' keeps more than one set a load"; failed=1
  fi
done <<<"$names"
[ $failed -eq 0 ] && echo "leaks: ok" || echo "leaks: FAILED"
exit $failed
