#!/usr/bin/env bash
# Installs the packages that the build and the tests need (Debian), if missing.
set -euo pipefail
pkgs=(g++ clang cmake ninja-build pkg-config libsqlite3-dev sqlite3 libicu-dev libgmp-dev
      googletest libgtest-dev libgmock-dev libbenchmark-dev curl python3
      libclang-rt-14-dev valgrind)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
