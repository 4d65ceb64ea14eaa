#!/usr/bin/env bash
# Multi-process soak of the event triggers: four host processes on one data folder on disk,
# sent the initialise message at the same instant on a new file, each setting one-shot and
# repeating triggers; one is killed with SIGKILL half way through. Runs with the idle timers at
# 0, then at their defaults. Prints the figures; exits 1 when a check fails.
# Usage: scripts/soak.sh [SECONDS] [ONE_SHOT] [REPEATING]   (default 60 s, 250 and 25 a process)
set -euo pipefail
usage="usage: scripts/soak.sh [SECONDS] [ONE_SHOT] [REPEATING]   (whole numbers; SECONDS 1 or more)"
source "$(dirname "$0")/lib.sh"
[ $# -le 3 ] || bad_usage "three arguments at most"
whole_number "${1:-60}" 1 1000000 || bad_usage "bad number of seconds '$1'"
whole_number "${2:-250}" 0 1000000 || bad_usage "bad number of one-shot triggers '$2'"
whole_number "${3:-25}" 0 1000000 || bad_usage "bad number of repeating triggers '$3'"
install_deps soak
build_tests soak_host Velcast >/dev/null
status=0
for timers in zero default; do
  python3 tests/soak/soak.py --program build/tests/soak/soak_host --timers "$timers" --seconds "${1:-60}" \
    --oneshot "${2:-250}" --repeating "${3:-25}" || status=1
done
exit $status
