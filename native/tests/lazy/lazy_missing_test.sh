#!/usr/bin/env bash
# Runs lazy_missing_test with the loader finding unloadable files first under the names of
# libpng and libjpeg (empty files: "file too short"), in a scratch folder of its own; then
# once for each library the renderer opens itself, with only that one unloadable.
# Usage: lazy_missing_test.sh <program>
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-lazy.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/broken"
: > "$work/broken/libpng16.so.16"
: > "$work/broken/libjpeg.so.62"
HOME=$work PDFTMPDIR=$work LD_LIBRARY_PATH="$work/broken${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$1" "$work"
for pair in libfreetype.so.6:libfreetype6 liblcms2.so.2:liblcms2-2 libcrypto.so.3:libssl3; do
    file=${pair%%:*}
    mkdir "$work/without-$file"
    : > "$work/without-$file/$file"
    # The sanitizers' symbolizer would find the broken library too: reports stay unsymbolized.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}symbolize=0" UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}symbolize=0" \
        HOME=$work PDFTMPDIR=$work LD_LIBRARY_PATH="$work/without-$file${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        "$1" "$work" "$file" "${pair#*:}"
done
