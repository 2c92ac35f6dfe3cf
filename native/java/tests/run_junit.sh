#!/usr/bin/env bash
# Runs the JUnit 5 suites of the Java binding under -Xcheck:jni; any JNI warning the VM
# prints fails the run. Usage: run_junit.sh <java> <console.jar> <classpath> <libVorlexSdk.so>
#   <test JNI library> <preload or ""> <tests folder> [class to run alone]
set -uo pipefail
java=$1 console=$2 classpath=$3 sdk=$4 testlib=$5 preload=$6 tests=$7
select=(--scan-classpath)
if [ -n "${8:-}" ]; then select=(--select-class "$8"); fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" PDFTMPDIR="$work/tmp" VORLEX_JAVA_TESTS="$tests"
if [ -n "$preload" ]; then
  export LD_PRELOAD="$preload"
  export ASAN_OPTIONS="handle_segv=0:detect_leaks=0:allow_user_segv_handler=1:abort_on_error=1"
fi
"$java" -Xcheck:jni -Xmx1g -Dvorlex.library="$sdk" -Dvorlex.testlib="$testlib" \
  -jar "$console" -cp "$classpath" "${select[@]}" --disable-banner --details=tree \
  --fail-if-no-tests >"$work/out" 2>"$work/err"
rc=$?
cat "$work/out"
cat "$work/err" >&2
if grep -E "WARNING in native method|FATAL ERROR in native method|JNI warning" "$work/err" "$work/out" >/dev/null; then
  echo "JNI warnings in the run" >&2
  exit 1
fi
exit $rc
