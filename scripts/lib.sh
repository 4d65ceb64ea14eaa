# Shared by the scripts (sourced, not run): argument errors, the packages to install, the
# parallelism, and the configuring and building of a build folder.
# A script sets `usage` to its usage line before it checks its arguments.

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Prints why (when given) and the usage line, and ends the script with status 2.
bad_usage() {
  [ $# -eq 0 ] || echo "$(basename "$0"): $*" >&2
  echo "$usage" >&2
  exit 2
}

# True when $1 is a whole number from $2 to $3.
whole_number() {
  [[ $1 =~ ^[0-9]+$ ]] && [ ${#1} -le 9 ] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]
}

# The parallelism of builds and test runs: JOBS, else the number of processors.
jobs=${JOBS:-$(nproc)}
whole_number "$jobs" 1 1024 || bad_usage "JOBS must be a whole number from 1 to 1024, not '$jobs'"

# Installs the package sets named (see scripts/install-deps.sh).
install_deps() {
  bash scripts/install-deps.sh "$@"
}

# The generator of build folder $1, in the array `generator` (cmake's -G option): the one the
# folder already has; for a new folder CMAKE_GENERATOR, else Ninja when it is installed, else
# cmake's default.
choose_generator() {
  local cache=$1/CMakeCache.txt g=""
  [ -f "$cache" ] && g=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
  [ -n "$g" ] || g=${CMAKE_GENERATOR:-}
  if [ -z "$g" ] && command -v ninja >/dev/null; then g=Ninja; fi
  generator=(); [ -z "$g" ] || generator=(-G "$g")
}

# Configures build folder $1 with the cmake options that follow.
configure() {
  local dir=$1; shift
  choose_generator "$dir"
  cmake -S . -B "$dir" "${generator[@]}" "$@"
}

# Builds the targets that follow $1 (every target when none is named) in build folder $1.
build() {
  local dir=$1; shift
  local targets=(); [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

# Configures build/ with the tests and builds the targets that follow (every target when none is
# named).
build_tests() {
  configure build -DVELCAST_TESTS=ON >/dev/null && build build "$@"
}

# Builds fmhost and the bundle in build/. A new folder is made without the tests and the
# benchmarks, whose packages running fmhost does not need; one that has them keeps them.
build_fmhost() {
  local options=(); [ -f build/CMakeCache.txt ] || options=(-DVELCAST_TESTS=OFF -DVELCAST_BENCH=OFF)
  configure build "${options[@]}" >/dev/null
  build build fmhost Velcast
}
