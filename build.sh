#!/usr/bin/env bash
# Set-up, build, run and test on a fresh Debian machine.
#   ./build.sh run [kt7 arguments]   build, then start kt7 against the built-in simulated programmer
#   ./build.sh test                   build, check the layers, then run the whole test suite
#   ./build.sh layers                 build each layer as a shared library that may not call up
#   ./build.sh tidy [fix]             check the program's names (clang-tidy); with fix, rename them
#   ./build.sh sanitize               build with AddressSanitizer and UndefinedBehaviorSanitizer (clang), then test
#   ./build.sh fuzz [SECONDS]         build the libFuzzer targets (clang), run each on its corpus
#   ./build.sh package                build, then make the Debian package build/kt7_<version>_<arch>.deb
#   ./build.sh drivers                build, then run kt7 in a QEMU guest on the kernel's serial drivers
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ clang libclang-rt-dev pkg-config libgtest-dev libgmock-dev libvterm-dev
  srecord binutils groff-base dpkg-dev libssl-dev zlib1g-dev nlohmann-json3-dev
  libtomlplusplus-dev lintian python3-jsonschema libpq-dev postgresql clang-tidy)

# Only for ./build.sh drivers, installed without the packages they recommend (QEMU's would
# bring a desktop).
driver_packages=(qemu-system-x86 busybox-static strace socat)

install_missing() {  # [--no-install-recommends PACKAGE...]: those instead of the list above
  local missing=() apt_options=()
  if [ "${1:-}" = --no-install-recommends ]; then
    apt_options=("$1")
    shift
  else
    set -- "${packages[@]}"
  fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${apt_options[@]}" "${missing[@]}" >/dev/null
  else
    echo "kt7 needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install ${apt_options[*]} ${missing[*]}" >&2
    exit 1
  fi
}

jobs=$(nproc 2>/dev/null || echo 2)
# Most tests wait on a line or a clock, so the suite runs two at a time a core; every real-time
# test is built to pass on a loaded machine beside a second copy of the suite.
test_jobs=$((jobs * 2))

build() {  # build DIR [cmake options]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# Each layer a shared library linked with -z defs: a call from a layer to one above it fails to
# link here, naming the symbol. Without optimisation, since only the link matters.
layer_check() {
  build build-layers -DKT7_LAYER_CHECK=ON -DCMAKE_BUILD_TYPE=None
}

# The naming check (.clang-tidy) over the program's own sources and headers, not the tests,
# benchmarks or fuzz targets, from clang's compile database (configured only, never built, so
# without precompiled headers).
# With fix, clang-tidy renames each offending name and its uses in every source, tests and fuzz
# targets included (their own configuration), all fixes gathered before any is applied: a line
# filter listing the program's files keeps it from renaming the tests' own names.
tidy() {  # [fix]
  local program="^$PWD/(app|buffer|catalogue|core|editor|files|link|ops|platform|production|screen|sim|testing|tools)/"
  local configure=(-G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON)
  cmake -S . -B build-tidy "${configure[@]}" >/dev/null
  if [ "${1:-}" != fix ]; then
    run-clang-tidy -p build-tidy -j "$jobs" -quiet -header-filter "$program" "$program"
    return
  fi
  cmake -S . -B build-tidy-fuzz "${configure[@]}" -DKT7_FUZZ=ON >/dev/null
  local files fixes
  files=$(find "$PWD" -path "$PWD/build*" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print |
    grep -E "$program" | sed 's/.*/{"name":"&"}/' | paste -sd, -)
  fixes=$(mktemp -d)
  # Each run fails while it finds a name to fix.
  run-clang-tidy -p build-tidy -j "$jobs" -quiet -header-filter "$program" -line-filter "[$files]" \
    -export-fixes "$fixes/program.yaml" >/dev/null || true
  run-clang-tidy -p build-tidy-fuzz -j "$jobs" -quiet -header-filter "$program" \
    -line-filter "[$files]" -export-fixes "$fixes/fuzz.yaml" "^$PWD/fuzz/" >/dev/null || true
  clang-apply-replacements -format -style=file "$fixes"
  rm -r "$fixes"
}

case "${1:-}" in
  run)
    shift
    install_missing
    build build
    exec ./build/kt7 --sim "$@"
    ;;
  test)
    install_missing
    build build
    layer_check
    ctest --test-dir build --output-on-failure -j "$test_jobs"
    ;;
  layers)
    install_missing
    layer_check
    ;;
  tidy)
    install_missing
    # clang-apply-replacements, which applies the fixes, only for fix.
    [ "${2:-}" = fix ] && install_missing --no-install-recommends clang-tools
    tidy "${2:-}"
    ;;
  sanitize)
    install_missing
    # -O1, as the sanitizers advise: the suite runs three times faster than unoptimised, and
    # the reports keep their lines.
    build build-sanitize -DKT7_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
      "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$test_jobs"
    ;;
  fuzz)
    install_missing
    build build-fuzz -DKT7_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fuzz/run build-fuzz "${2:-30}"
    ;;
  package)
    # dpkg-dev (in the list above) brings dpkg-shlibdeps, which finds the package's dependencies.
    install_missing
    # The time of the last commit (unless one is given) as the time of every file in the
    # package, so that the same commit gives the same package, bit for bit.
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
      if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
        echo "not in a git checkout: set SOURCE_DATE_EPOCH for a reproducible package" >&2
        exit 1
      fi
    fi
    export SOURCE_DATE_EPOCH
    build build
    (cd build && cpack -G DEB)
    ;;
  drivers)
    # The kernel's package is kept in build-drivers/cache/ for the next run.
    install_missing
    install_missing --no-install-recommends "${driver_packages[@]}"
    cmake -S . -B build -G Ninja >/dev/null
    cmake --build build -j "$jobs" --target kt7 kt7-sim
    tests/drivers/run build build-drivers/cache
    ;;
  *)
    echo "usage: ./build.sh run [kt7 arguments] | test | layers | tidy [fix] | sanitize | fuzz [seconds] | package | drivers" >&2
    exit 2
    ;;
esac
