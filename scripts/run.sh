#!/usr/bin/env bash
# Installs, builds, and starts the stand-in host with the Velcast bundle loaded,
# initialised and listening on PORT (default 8088), idling until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8088}
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target fmhost
exec build/host/fmhost -c init -c "eval twk_vc_SetListeningPort ( $port )" -c "run forever"
