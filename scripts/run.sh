#!/usr/bin/env bash
# Installs, builds, and starts the stand-in host with the Velcast bundle loaded,
# initialised and listening on PORT (default 8088), idling until interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8088}
if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "usage: scripts/run.sh [PORT]   (PORT: 1 to 65535)" >&2
  exit 2
fi
bash scripts/install-deps.sh
generator=(); command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target fmhost
exec build/host/fmhost -c init -c "eval twk_vc_SetListeningPort ( $port )" -c "run forever"
