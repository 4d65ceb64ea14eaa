#!/usr/bin/env bash
# Listener load: eight concurrent clients send 10,000 requests in all to one fmhost (well-formed,
# cut, oversized, garbage, trickled, reset), while silent clients hold connections open and others
# connect and send nothing. Prints the figures; exits 1 when a well-formed request went unanswered,
# another client got neither a reply nor a close, fmhost stopped serving, or its memory or open
# descriptors grew.
# Usage: scripts/load.sh [REQUESTS] [CLIENTS]
set -euo pipefail
usage="usage: scripts/load.sh [REQUESTS] [CLIENTS]   (whole numbers, 1 or more)"
source "$(dirname "$0")/lib.sh"
[ $# -le 2 ] || bad_usage "two arguments at most"
whole_number "${1:-10000}" 1 100000000 || bad_usage "bad number of requests '$1'"
whole_number "${2:-8}" 1 1000 || bad_usage "bad number of clients '$2'"
install_deps load
build_fmhost
exec python3 tests/soak/load.py --fmhost build/host/fmhost --requests "${1:-10000}" --clients "${2:-8}"
