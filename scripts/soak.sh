#!/usr/bin/env bash
# Multi-process soak of the event triggers: four fmhost processes on one data folder, each
# setting one-shot and repeating triggers, idle timers at 0; one is killed with SIGKILL half
# way through. Prints the figures; exits 1 when a check fails.
# Usage: scripts/soak.sh [SECONDS] [ONE_SHOT] [REPEATING]   (default 60 s, 250 and 25 a process)
set -euo pipefail
usage="usage: scripts/soak.sh [SECONDS] [ONE_SHOT] [REPEATING]   (whole numbers; SECONDS 1 or more)"
source "$(dirname "$0")/lib.sh"
[ $# -le 3 ] || bad_usage "three arguments at most"
whole_number "${1:-60}" 1 1000000 || bad_usage "bad number of seconds '$1'"
whole_number "${2:-250}" 0 1000000 || bad_usage "bad number of one-shot triggers '$2'"
whole_number "${3:-25}" 0 1000000 || bad_usage "bad number of repeating triggers '$3'"
install_deps soak
build_fmhost
exec python3 tests/soak/soak.py --fmhost build/host/fmhost --seconds "${1:-60}" \
  --oneshot "${2:-250}" --repeating "${3:-25}"
