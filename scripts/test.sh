#!/usr/bin/env bash
# Installs what is needed, builds the SDK with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang) and runs every test; builds it again with the other
# compiler (GCC), optimised and without sanitizers, and runs every test again; then the
# threads test in a small ThreadSanitizer build. At its end it prints the CPU time (user +
# system, every process included) of each build and test run, and keeps it in
# <build>/cpu-times.txt.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh

# ccache keyed relative to the checkout, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
# The compiler's own dependency output keys the cache: no separate preprocessor run per miss.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}

build=$(realpath -m "${VORLEX_BUILD_DIR:-build}")
jobs=${VORLEX_JOBS:-$(nproc)}

# The sanitizer build's compiler (clang when installed, else or with VORLEX_CC=gcc GCC),
# and the other one, which builds the suite's second run.
first_cc=gcc second_cc=clang
if [ "${VORLEX_CC:-clang}" = clang ] && command -v clang >/dev/null && command -v clang++ >/dev/null; then
  first_cc=clang second_cc=gcc
fi
compiler_flags() {
  if [ "$1" = clang ]; then
    echo "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
  else
    echo "-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++"
  fi
}

# Seconds of CPU time, user + system, of this shell's finished children so far, into the
# variable named by $1. `times` runs in this shell: in a command substitution it would
# report the subshell's children, none.
cpu_file=$(mktemp)
cpu_now() {
  times > "$cpu_file"
  printf -v "$1" '%s' "$(tail -1 "$cpu_file" | awk '{
    n = 0
    for (i = 1; i <= 2; ++i) { split($i, p, "m"); sub("s", "", p[2]); n += p[1] * 60 + p[2] }
    printf "%.0f\n", n }')"
}
minutes() { echo "$(( $1 / 60 )) min ($1 s)"; }
cpu_report() {
  local now
  cpu_now now
  rm -f "$cpu_file"
  local built=${build_cpu:-$now} tested=${tests_cpu:-$now}
  local built2=${second_build_cpu:-$now} tested2=${second_tests_cpu:-$now} tsan=${tsan_cpu:-$now}
  {
    echo "CPU time (user + system): $first_cc build $(minutes $(( built - start_cpu ))), tests $(minutes $(( tested - built )));" \
         "$second_cc build $(minutes $(( built2 - tested ))), tests $(minutes $(( tested2 - built2 )));" \
         "ThreadSanitizer step $(minutes $(( tsan - tested2 ))); total $(minutes $(( now - start_cpu )))"
    echo "Build trees: $(du -sch "$build" "$build-$second_cc" "$build-tsan" 2>/dev/null | tail -1 | cut -f1)"
  } | { mkdir -p "$build" && tee "$build/cpu-times.txt"; }
}
cpu_now start_cpu
trap cpu_report EXIT

# The sanitizer build is made with clang when it is installed: it compiles the sources in
# about two thirds of GCC's time with much smaller sanitizer tables, so the programs start
# and are scanned for leaks faster. -O1 with line tables only keeps the sanitizers' traces
# with their file and line. VORLEX_CC=gcc builds it with GCC instead. Each library
# precompiles the standard headers (VORLEX_LIBRARY_PCH). Not a unity build:
# a test program linking one batch object of a static library pulls in all its sources,
# which made the programs a quarter larger for a few percent less compile time.
cmake -S . -B "$build" -G Ninja $(compiler_flags "$first_cc") \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVORLEX_SANITIZE=ON \
  -DVORLEX_TESTS=ON \
  -DVORLEX_LIBRARY_PCH=ON
cmake --build "$build" --parallel "$jobs"
cpu_now build_cpu

# intercept_tls_get_addr=0: the leak checker's tracer can fault at exit reading the
# thread-local block of a library opened at run time (libjpeg's; see docs/build.md);
# that block holds no pointers, so leaving it unscanned hides no leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Peers with thread pools run one thread: the tests run side by side already, and idle
# OpenMP workers spin (tesseract, ImageMagick), costing many times the work they do.
export OMP_THREAD_LIMIT=1 OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
# Runs every test of the tree $1 and sums its GoogleTest counts. CTest runs each GoogleTest
# suite as one test (cmake/VorlexTestDiscovery.cmake); every test program adds its counts,
# and each test that skipped, to the log VORLEX_TEST_LOG.
run_suite() {
  local tree=$1
  cd "$tree"
  export VORLEX_TEST_LOG="$tree/gtest-runs.txt"
  rm -f "$VORLEX_TEST_LOG"
  ctest --output-on-failure -j "$jobs" --timeout 600 | tee ctest-output.txt
  if [ -f "$VORLEX_TEST_LOG" ]; then
    awk '$1 == "run" { r += $2; p += $4; s += $6; f += $8 }
      END { printf "GoogleTest tests: %d run, %d passed, %d skipped, %d failed\n", r, p, s, f }' "$VORLEX_TEST_LOG"
    if grep -q '^skipped ' "$VORLEX_TEST_LOG"; then
      echo "GoogleTest tests skipped:"
      grep '^skipped ' "$VORLEX_TEST_LOG" | cut -d' ' -f2- | sort
    fi
  fi
  # A test skips only when a peer it needs is missing. CI installs every peer, so a skip
  # there is a fixture that could not be made, which would otherwise pass unseen; a suite
  # whose other tests passed shows its skips in the log only.
  if [ -n "${CI:-}" ] && { grep -q '(Skipped)$' ctest-output.txt || grep -qs '^skipped ' "$VORLEX_TEST_LOG"; }; then
    echo "Tests skipped although every peer is installed:"
    grep '(Skipped)$' ctest-output.txt || true
    grep -s '^skipped ' "$VORLEX_TEST_LOG" | cut -d' ' -f2- || true
    exit 1
  fi
  cd "$top"
}
run_suite "$build"
cpu_now tests_cpu

# The whole suite again, built by the other compiler (GCC, when the build above is
# clang's): a fault that one compiler's code generation or layout shows and the other's
# hides (an alignment the sanitizers' padding covers, an order of evaluation) fails here,
# and GCC 12's warnings (flow warnings at -O2 among them) hold for every source, test
# bodies included, with -Werror. Optimised at -O2 as users build, without the sanitizers
# and without debug information, the libraries in unity batches (VORLEX_UNITY): compiling
# is most of its cost. No precompiled header in the libraries, so a source that forgets
# an include the header brings fails here. VORLEX_SECOND=0 skips it.
if [ "${VORLEX_SECOND:-1}" != 0 ]; then
  second_build="$build-$second_cc"
  cmake -S . -B "$second_build" -G Ninja $(compiler_flags "$second_cc") \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DVORLEX_TESTS=ON \
    -DVORLEX_UNITY=ON
  cmake --build "$second_build" --parallel "$jobs"
  cpu_now second_build_cpu
  run_suite "$second_build"
fi
cpu_now second_tests_cpu

# ThreadSanitizer cannot share a program with AddressSanitizer: a third, small build of
# the libraries behind libVorlexSdk.so and the one threads test, every engine in many
# threads on separate documents and on one shared document. Built by clang, which
# compiles in about two thirds of GCC's time, at -O1 and in unity batches: compiling is
# nearly all of its cost, and the one test runs for seconds. Its program links the whole
# shared library, so batches add nothing to it. VORLEX_TSAN=0 skips the step.
if [ "${VORLEX_TSAN:-1}" != 0 ]; then
  tsan_build="$build-tsan"
  tsan_cc=clang
  command -v clang >/dev/null && command -v clang++ >/dev/null || tsan_cc=gcc
  cmake -S . -B "$tsan_build" -G Ninja $(compiler_flags "$tsan_cc") \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVORLEX_SANITIZE=thread \
    -DVORLEX_TESTS=ON \
    -DVORLEX_UNITY=ON
  cmake --build "$tsan_build" --parallel "$jobs" --target c_api_threads_test
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    "$tsan_build/native/c_api/c_api_threads_test"
fi
cpu_now tsan_cpu
