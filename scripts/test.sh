#!/usr/bin/env bash
# Installs what is needed, builds the SDK with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then the threads test in a small
# ThreadSanitizer build made with GCC, which also checks every other source with GCC. At
# its end it prints the CPU time
# (user + system, every process included) of the build and of the tests, and keeps it in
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
  local tsan=${tsan_cpu:-$now} all=""
  if [ "${VORLEX_GCC_ALL:-0}" != 0 ]; then
    all=" GCC check of the other sources $(minutes $(( now - tsan ))),"
  fi
  {
    echo "CPU time (user + system): build $(minutes $(( built - start_cpu ))), tests $(minutes $(( tested - built )))," \
         "ThreadSanitizer step built with GCC $(minutes $(( tsan - tested ))),$all total $(minutes $(( now - start_cpu )))"
    echo "Build tree: $(du -sch "$build" "$build-tsan" 2>/dev/null | tail -1 | cut -f1)"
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
compilers=()
if [ "${VORLEX_CC:-clang}" = clang ] && command -v clang >/dev/null && command -v clang++ >/dev/null; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
cmake -S . -B "$build" -G Ninja "${compilers[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVORLEX_SANITIZE=ON \
  -DVORLEX_TESTS=ON \
  -DVORLEX_LIBRARY_PCH=ON
cmake --build "$build" --parallel "$jobs"
cpu_now build_cpu

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Peers with thread pools run one thread: the tests run side by side already, and idle
# OpenMP workers spin (tesseract, ImageMagick), costing many times the work they do.
export OMP_THREAD_LIMIT=1 OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MAGICK_THREAD_LIMIT=1
cd "$build"
# CTest runs each GoogleTest suite as one test (cmake/VorlexTestDiscovery.cmake); every
# test program adds its counts, and each test that skipped, to this log.
export VORLEX_TEST_LOG="$build/gtest-runs.txt"
rm -f "$VORLEX_TEST_LOG"
ctest --output-on-failure -j "$jobs" --timeout 600 | tee ctest-output.txt
cpu_now tests_cpu
if [ -f "$VORLEX_TEST_LOG" ]; then
  awk '$1 == "run" { r += $2; p += $4; s += $6; f += $8 }
    END { printf "GoogleTest tests: %d run, %d passed, %d skipped, %d failed\n", r, p, s, f }' "$VORLEX_TEST_LOG"
  if grep -q '^skipped ' "$VORLEX_TEST_LOG"; then
    echo "GoogleTest tests skipped:"
    grep '^skipped ' "$VORLEX_TEST_LOG" | cut -d' ' -f2- | sort
  fi
fi
# A test skips only when a peer it needs is missing. CI installs every peer, so a skip there
# is a fixture that could not be made, which would otherwise pass unseen; a suite whose
# other tests passed shows its skips in the log only.
if [ -n "${CI:-}" ] && { grep -q '(Skipped)$' ctest-output.txt || grep -qs '^skipped ' "$VORLEX_TEST_LOG"; }; then
  echo "Tests skipped although every peer is installed:"
  grep '(Skipped)$' ctest-output.txt || true
  grep -s '^skipped ' "$VORLEX_TEST_LOG" | cut -d' ' -f2- || true
  exit 1
fi

# ThreadSanitizer cannot share a program with AddressSanitizer: a second, small build of
# the libraries behind libVorlexSdk.so and the one threads test, every engine in many
# threads on separate documents and on one shared document. It is built with GCC at -O2,
# which also proves the GCC build on every landing (the build above is clang's, and GCC 12
# warns where clang does not, flow warnings at -O2 among them): every library, the C API
# and the JNI natives compile there with -Werror. GCC's one warning that falls on test
# bodies, -Wdangling-else around an unbraced assertion, is checked for all of them by the
# test assertion_braces. VORLEX_GCC_ALL=1 also compiles every other source of the tree
# (test bodies, fuzz harnesses, samples) with GCC, -fsyntax-only: test bodies build at
# -O0 in every configuration, where GCC's warnings are its front end's. It costs about as
# much again as the step (see docs/build.md), so CI leaves it out. VORLEX_TSAN=0 skips
# the step.
if [ "${VORLEX_TSAN:-1}" != 0 ]; then
  cd "$top"
  # Unity batches: compiling is nearly all of its cost, and the one test runs for
  # seconds. Its program links the whole shared library, so batches add nothing to it.
  tsan_build="$build-tsan"
  gcc=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
  if [ -n "${VORLEX_TSAN_CC:-}" ]; then
    gcc=(-DCMAKE_C_COMPILER="$VORLEX_TSAN_CC" -DCMAKE_CXX_COMPILER="${VORLEX_TSAN_CXX:-$VORLEX_TSAN_CC++}")
  fi
  cmake -S . -B "$tsan_build" -G Ninja "${gcc[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DVORLEX_SANITIZE=thread \
    -DVORLEX_TESTS=ON \
    -DVORLEX_UNITY=ON
  tsan_targets=(c_api_threads_test)
  if [ "${VORLEX_GCC_ALL:-0}" != 0 ]; then
    tsan_targets+=(vorlex_test_pch)
  fi
  cmake --build "$tsan_build" --parallel "$jobs" --target "${tsan_targets[@]}"
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
    "$tsan_build/native/c_api/c_api_threads_test"
  cpu_now tsan_cpu
fi
# Every source the step did not compile, checked by the same compiler with the same flags
# (and the tests' precompiled header), without generating code.
if [ "${VORLEX_TSAN:-1}" != 0 ] && [ "${VORLEX_GCC_ALL:-0}" != 0 ]; then
  python3 - "$tsan_build" "$jobs" <<'PY'
import concurrent.futures, json, os, shlex, subprocess, sys
build, jobs = sys.argv[1], int(sys.argv[2])
runs = []
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    args = shlex.split(entry["command"])
    if "-o" not in args:
        continue
    out = args.index("-o")
    if os.path.exists(os.path.join(entry["directory"], args[out + 1])):
        continue
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    del args[out:out + 2]
    args = [a for a in args if a != "-c"] + ["-fsyntax-only"]
    runs.append((entry["directory"], args, entry["file"]))
def check(run):
    done = subprocess.run(run[1], cwd=run[0], capture_output=True, text=True)
    return run[2], done.returncode, done.stdout + done.stderr
failed = 0
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for name, code, text in pool.map(check, runs):
        if code != 0 or text.strip():
            failed += 1
            print(f"GCC: {name}:\n{text}", end="")
print(f"GCC checked {len(runs)} more sources: {failed} with errors or warnings")
sys.exit(1 if failed else 0)
PY
fi
