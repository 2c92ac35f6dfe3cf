#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks what lands there (library, headers, colour
# profiles, pkg-config and CMake files, bin/vorlex_pdftool with its man page,
# share/java/vorlex.jar), and uses the install as the README's "Install and link" does: the
# C command with pkg-config, a CMake project finding the package, and the Java command
# (javac against the installed jar, the library from java.library.path).
# Usage: install_test.sh <cmake> <build dir> <library dir below the prefix> <public header dir>
#        <consumer source dir> <C compiler> <CMake generator> <compile and link flags> <link flags>
#        <samples source dir> <javac> <java> <sanitizer runtime to preload>
# The flags are CMake lists (separated by ";") of what the build's own programs carry. The
# README builds a Release tree; in a sanitizer build the programs get the sanitizer flags
# and the VM the sanitizer runtime preloaded, the only differences from the README's
# commands. Without a JDK (javac empty) the Java route is not tried.
set -euo pipefail

cmake=$1 build=$2 libdir=$3 headers=$4 consumer=$5 cc=$6 generator=$7
IFS=';' read -r -a cflags <<<"$8"
IFS=';' read -r -a ldflags <<<"$9"
samples=${10} javac=${11:-} java=${12:-} preload=${13:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Every program run here (the installed tool, the consumers, the VM) gets a home and a
# temporary folder of this run's own.
export HOME=$work/home PDFTMPDIR=$work/tmp
mkdir -p "$HOME" "$PDFTMPDIR"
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
    "$libdir/cmake/VorlexSdk/VorlexSdkConfigVersion.cmake" share/man/man1/vorlex_pdftool.1; do
  [ -s "$prefix/$f" ] || fail "$f not installed"
done
# The command line tool, run against the installed library.
[ -x "$prefix/bin/vorlex_pdftool" ] || fail "bin/vorlex_pdftool not installed"
if objdump -p "$prefix/bin/vorlex_pdftool" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
  fail "the installed vorlex_pdftool still points into the build tree"
fi
out=$(cd "$work" && LD_LIBRARY_PATH=$lib HOME=$work PDFTMPDIR=$work "$prefix/bin/vorlex_pdftool" info "$samples/hello.pdf") \
  || fail "the installed vorlex_pdftool"
grep -qx "Pages:       1" <<<"$out" || fail "the installed vorlex_pdftool printed: $out"
ldd_out=$(LD_LIBRARY_PATH=$lib ldd "$prefix/bin/vorlex_pdftool")
grep -q "libVorlexSdk.so.1 => $lib/libVorlexSdk.so.1 " <<<"$ldd_out" || fail "vorlex_pdftool not run against the installed library: $ldd_out"

# The colour profiles installed beside the library are its defaults; profiles in the
# working folder are never read. A CMYK page rendered from a folder holding junk under the
# profiles' names matches the render from a clean one; another CMYK profile put in place
# of the installed one changes it.
/usr/bin/python3 - "$work/cmyk.pdf" <<'PY'
import sys
content = b"0.9 0.1 0.6 0.05 k 0 0 50 50 re f 0.1 0.8 0.2 0.3 k 50 0 50 50 re f"
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
           b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 4 0 R >>",
           b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"]
out, offsets = b"%PDF-1.4\n", []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
render_cmyk() { # folder, output
  (cd "$1" && LD_LIBRARY_PATH=$lib "$prefix/bin/vorlex_pdftool" render "$work/cmyk.pdf" "$2" --dpi 20 >/dev/null) \
    || fail "rendering the CMYK page in $1"
}
mkdir -p "$work/clean" "$work/planted"
head -c 4096 /dev/urandom >"$work/planted/USWebCoatedSWOP.icc"
head -c 4096 /dev/urandom >"$work/planted/sRGB Color Space Profile.icm"
render_cmyk "$work/clean" "$work/clean.png"
render_cmyk "$work/planted" "$work/planted.png"
cmp -s "$work/clean.png" "$work/planted.png" || fail "profiles in the working folder changed a render"
other_cmyk=/usr/share/color/icc/ghostscript/ps_cmyk.icc
if [ -s "$other_cmyk" ]; then
  cp "$prefix/share/vorlex/icc/USWebCoatedSWOP.icc" "$work/installed.icc"
  cp "$other_cmyk" "$prefix/share/vorlex/icc/USWebCoatedSWOP.icc"
  render_cmyk "$work/clean" "$work/other.png"
  cp "$work/installed.icc" "$prefix/share/vorlex/icc/USWebCoatedSWOP.icc"
  ! cmp -s "$work/clean.png" "$work/other.png" || fail "the installed CMYK profile is not the default"
fi

# The application as a make file or shell script would build it.
export PKG_CONFIG_PATH=$lib/pkgconfig
version=$(pkg-config --modversion vorlex-sdk)
[ "$version" = 1.14.0 ] || fail "pkg-config version '$version'"
# The README's command: cc app.c $(pkg-config --cflags --libs vorlex-sdk) (with the
# build's compiler and sanitizer flags in a sanitizer build).
cp "$consumer/consumer.c" "$work/app.c"
if [ ${#cflags[@]} -eq 0 ] && [ ${#ldflags[@]} -eq 0 ]; then
  cc_readme=(cc)
else
  cc_readme=("$cc" "${cflags[@]}")
fi
# shellcheck disable=SC2046  # the flags are meant to split
(cd "$work" && "${cc_readme[@]}" app.c $(pkg-config --cflags --libs vorlex-sdk) "${ldflags[@]}") \
  || fail "building the README's cc app.c command"
LD_LIBRARY_PATH=$lib "$work/a.out" "$version" || fail "the program built with the README's cc command"
# shellcheck disable=SC2046  # the flags are meant to split
"$cc" "${cflags[@]}" -std=c99 -Wall -Wextra -Werror -o "$work/consumer-pc" "$consumer/consumer.c" \
  $(pkg-config --cflags --libs vorlex-sdk) "${ldflags[@]}" || fail "building with pkg-config"
LD_LIBRARY_PATH=$lib "$work/consumer-pc" "$version" || fail "the program built with pkg-config"
ldd_out=$(LD_LIBRARY_PATH=$lib ldd "$work/consumer-pc")
grep -q "libVorlexSdk.so.1 => $lib/libVorlexSdk.so.1 " <<<"$ldd_out" || fail "not run against the installed library: $ldd_out"

# The sample program, as its readers would build it: C99 and the installed header only.
if [ -d "$samples/pdftool" ]; then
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

# The README's Java commands against the installed jar and library.
routes="pkg-config and CMake"
if [ -n "$javac" ]; then
  jar=$prefix/share/java/vorlex.jar
  [ -s "$jar" ] || fail "share/java/vorlex.jar not installed"
  "$javac" -cp "$jar" -d "$work/classes" "$samples/snippets/java/QuickStart.java" || fail "javac against the installed jar"
  java_env=(env HOME="$work" PDFTMPDIR="$work")
  if [ -n "$preload" ]; then
    java_env+=(LD_PRELOAD="$preload" ASAN_OPTIONS="handle_segv=0:detect_leaks=0:allow_user_segv_handler=1:abort_on_error=1")
  fi
  out=$(cd "$work" && "${java_env[@]}" "$java" -cp "$jar:classes" -Djava.library.path="$lib" QuickStart \
    "$samples/hello.pdf" "$work/quick.pdf") || fail "the Java command: $out"
  grep -qx "Pages: 1" <<<"$out" || fail "the Java command printed: $out"
  [ -s "$work/quick.pdf" ] || fail "the Java command wrote no output"
  routes="$routes and Java"
fi

echo "installed and used: $routes"
