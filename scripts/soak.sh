#!/usr/bin/env bash
# Multi-process soak of the event triggers: four fmhost processes on one data folder, each
# setting one-shot and repeating triggers, idle timers at 0; one is killed with SIGKILL half
# way through. Prints the figures; exits 1 when a check fails.
# Usage: scripts/soak.sh [SECONDS] [ONE_SHOT] [REPEATING]   (default 60 s, 250 and 25 a process)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/host/fmhost ]; then
  cmake -S . -B build -G Ninja >/dev/null && cmake --build build -j "${JOBS:-$(nproc)}" --target fmhost Velcast
fi
exec python3 tests/soak/soak.py --fmhost build/host/fmhost --seconds "${1:-60}" \
  --oneshot "${2:-250}" --repeating "${3:-25}"
