#!/usr/bin/env bash
# Multi-process soak of the event triggers: four host processes on one data folder on disk,
# sent the initialise message at the same instant on a new file, each setting one-shot and
# repeating triggers; one is killed with SIGKILL half way through. Runs with the idle timers at
# 0, then at their defaults. Prints the figures; exits 1 when a check fails.
# Usage: scripts/soak.sh [SECONDS] [ONE_SHOT] [REPEATING]   (default 60 s, 250 and 25 a process)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/host/fmhost ]; then
  cmake -S . -B build -G Ninja >/dev/null && cmake --build build -j "${JOBS:-$(nproc)}" --target fmhost Velcast
fi
cmake --build build -j "${JOBS:-$(nproc)}" --target soak_host Velcast >/dev/null
status=0
for timers in zero default; do
  python3 tests/soak/soak.py --program build/tests/soak/soak_host --timers "$timers" --seconds "${1:-60}" \
    --oneshot "${2:-250}" --repeating "${3:-25}" || status=1
done
exit $status
