#!/usr/bin/env bash
# Installs, builds, and starts the stand-in host with the Velcast bundle loaded,
# initialised and listening on PORT (default 8088), idling until interrupted (Ctrl-C).
# Exits 3, with a line saying why, when the initialise is refused or the port cannot be used.
set -euo pipefail
usage="usage: scripts/run.sh [PORT]   (PORT: 1 to 65535)"
source "$(dirname "$0")/lib.sh"
[ $# -le 1 ] || bad_usage "one argument at most"
port=${1:-8088}
whole_number "$port" 1 65535 || bad_usage "bad port '$port'"
install_deps run
build_fmhost
exec build/host/fmhost -c init -c 'expect 53' -c "eval twk_vc_SetListeningPort ( $port )" -c 'expect OK' \
  -c "run forever"
