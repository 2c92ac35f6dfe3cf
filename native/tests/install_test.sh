#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks what lands there, and builds and runs a
# small C application against it twice: with the flags from pkg-config, and as a CMake
# project finding the package.
# Usage: install_test.sh <cmake> <build dir> <library dir below the prefix> <public header dir>
#        <consumer source dir> <C compiler> <CMake generator> <compile and link flags> <link flags>
#        [<samples source dir>]
# The flags are CMake lists (separated by ";") of what the build's own programs carry.
set -euo pipefail

cmake=$1 build=$2 libdir=$3 headers=$4 consumer=$5 cc=$6 generator=$7
IFS=';' read -r -a cflags <<<"$8"
IFS=';' read -r -a ldflags <<<"$9"
samples=${10:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# The library: real file, soname link, development link, soname recorded in the file.
lib=$prefix/$libdir
[ -f "$lib/libVorlexSdk.so.1.14.0" ] && [ ! -L "$lib/libVorlexSdk.so.1.14.0" ] || fail "no libVorlexSdk.so.1.14.0"
[ "$(readlink "$lib/libVorlexSdk.so.1")" = libVorlexSdk.so.1.14.0 ] || fail "libVorlexSdk.so.1 is not a link to libVorlexSdk.so.1.14.0"
[ "$(readlink -f "$lib/libVorlexSdk.so")" = "$(readlink -f "$lib/libVorlexSdk.so.1.14.0")" ] || fail "no development link libVorlexSdk.so"
soname=$(objdump -p "$lib/libVorlexSdk.so.1.14.0" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libVorlexSdk.so.1 ] || fail "soname is '$soname'"
if objdump -p "$lib/libVorlexSdk.so.1.14.0" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
  fail "the installed library still points into the build tree"
fi

# Every public header, the colour profiles, the pkg-config file and the CMake package.
for h in "$headers"/*.h; do
  cmp -s "$h" "$prefix/include/vorlex/$(basename "$h")" || fail "header $(basename "$h") not installed"
done
for f in "share/vorlex/icc/sRGB Color Space Profile.icm" share/vorlex/icc/USWebCoatedSWOP.icc \
    "$libdir/pkgconfig/vorlex-sdk.pc" "$libdir/cmake/VorlexSdk/VorlexSdkConfig.cmake" \
    "$libdir/cmake/VorlexSdk/VorlexSdkConfigVersion.cmake"; do
  [ -s "$prefix/$f" ] || fail "$f not installed"
done

# The application as a make file or shell script would build it.
export PKG_CONFIG_PATH=$lib/pkgconfig
version=$(pkg-config --modversion vorlex-sdk)
[ "$version" = 1.14.0 ] || fail "pkg-config version '$version'"
# shellcheck disable=SC2046  # the flags are meant to split
"$cc" "${cflags[@]}" -std=c99 -Wall -Wextra -Werror -o "$work/consumer-pc" "$consumer/consumer.c" \
  $(pkg-config --cflags --libs vorlex-sdk) "${ldflags[@]}" || fail "building with pkg-config"
LD_LIBRARY_PATH=$lib "$work/consumer-pc" "$version" || fail "the program built with pkg-config"
ldd_out=$(LD_LIBRARY_PATH=$lib ldd "$work/consumer-pc")
grep -q "libVorlexSdk.so.1 => $lib/libVorlexSdk.so.1 " <<<"$ldd_out" || fail "not run against the installed library: $ldd_out"

# The sample program, as its readers would build it: C99 and the installed header only.
if [ -n "$samples" ]; then
  # shellcheck disable=SC2046  # the flags are meant to split
  "$cc" "${cflags[@]}" -std=c99 -Wall -Werror -o "$work/vorlex_pdftool" "$samples"/pdftool/*.c \
    $(pkg-config --cflags --libs vorlex-sdk) -pthread "${ldflags[@]}" || fail "building the sample program"
  out=$(cd "$work" && LD_LIBRARY_PATH=$lib HOME=$work PDFTMPDIR=$work "$work/vorlex_pdftool" info "$samples/hello.pdf") \
    || fail "the sample program"
  grep -qx "Pages:       1" <<<"$out" || fail "the sample program printed: $out"
fi

# The application as a CMake project finding the package below the prefix.
"$cmake" -S "$consumer" -B "$work/cmake" -G "$generator" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_C_FLAGS="${cflags[*]}" -DCMAKE_EXE_LINKER_FLAGS="${ldflags[*]}" \
  > "$work/configure.log" || { cat "$work/configure.log"; fail "configuring the CMake project"; }
grep -qx "VorlexSdk_DIR:PATH=$lib/cmake/VorlexSdk" "$work/cmake/CMakeCache.txt" || fail "package not found below the prefix"
"$cmake" --build "$work/cmake" > "$work/build.log" || { cat "$work/build.log"; fail "building the CMake project"; }
"$work/cmake/consumer" "$version" || fail "the program built with CMake"

echo "installed and used: pkg-config and CMake"
