#!/usr/bin/env bash
# Installs what is needed, builds the SDK with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh

# ccache keyed relative to the checkout, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}

build=${VORLEX_BUILD_DIR:-build}
# The sanitizer build optimises at -O1 with line tables only: half the compile time of
# -O2 -g on a two-core machine, and the sanitizers' traces keep their file and line.
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVORLEX_SANITIZE=ON \
  -DVORLEX_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
