#!/usr/bin/env bash
# Installs the Debian packages that a command needs, if missing.
# Usage: scripts/install-deps.sh [SET...]   (SET: run test clang bench fuzz leaks soak load
#        harden; every set when none is given)
set -euo pipefail
usage="usage: scripts/install-deps.sh [SET...]   (SET: run test clang bench fuzz leaks soak load harden)"
source "$(dirname "$0")/lib.sh"
run=(g++ cmake ninja-build pkg-config libsqlite3-dev libicu-dev libgmp-dev)
# The normal build holds the tests and the benchmarks; the tests call curl and sqlite3.
test=("${run[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev curl sqlite3)
pkgs=()
sets=("$@"); [ ${#sets[@]} -gt 0 ] || sets=(test clang bench fuzz leaks soak load)
# The hardening runs the sets of its items.
named=("${sets[@]}") sets=()
for s in "${named[@]}"; do
  if [ "$s" = harden ]; then sets+=(test clang fuzz leaks soak load); else sets+=("$s"); fi
done
fuzz=0
for s in "${sets[@]}"; do
  case $s in
    run) pkgs+=("${run[@]}") ;;
    test) pkgs+=("${test[@]}") ;;
    clang) pkgs+=("${test[@]}" clang) ;;
    bench) pkgs+=("${run[@]}" libbenchmark-dev python3) ;;
    fuzz) pkgs+=("${run[@]}" clang); fuzz=1 ;;
    leaks) pkgs+=("${test[@]}" valgrind) ;;
    soak) pkgs+=("${test[@]}" python3) ;;
    load) pkgs+=("${run[@]}" python3) ;;
    *) bad_usage "no set '$s'" ;;
  esac
done

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
updated=0
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
update() { [ $updated -eq 1 ] || { $SUDO apt-get update -q; updated=1; }; }
install() {  # installs the packages named that are not installed yet
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -gt 0 ] || return 0
  update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
}
mapfile -t pkgs < <(printf '%s\n' "${pkgs[@]}" | sort -u)
install "${pkgs[@]}"
# libFuzzer and the sanitizers' runtime of the clang that is installed: libclang-rt-N-dev for
# clang N, or libclang-common-N-dev in releases that have no such package.
if [ $fuzz -eq 1 ]; then
  rt=libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev
  if ! installed "$rt"; then
    update
    apt-cache policy "$rt" 2>/dev/null | grep -q 'Candidate: [^(]' || rt=${rt/-rt-/-common-}
    install "$rt"
  fi
fi
