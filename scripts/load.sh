#!/usr/bin/env bash
# Listener load: eight concurrent clients send 10,000 requests in all to one fmhost (well-formed,
# cut, oversized, garbage, trickled, reset), while silent clients hold connections open and others
# connect and send nothing. Prints the figures; exits 1 when a well-formed request went unanswered,
# another client got neither a reply nor a close, fmhost stopped serving, or its memory or open
# descriptors grew.
# Usage: scripts/load.sh [REQUESTS] [CLIENTS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/host/fmhost ]; then
  cmake -S . -B build -G Ninja >/dev/null && cmake --build build -j "${JOBS:-$(nproc)}" --target fmhost Velcast
fi
exec python3 tests/soak/load.py --fmhost build/host/fmhost --requests "${1:-10000}" --clients "${2:-8}"
