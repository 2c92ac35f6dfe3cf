#!/usr/bin/env bash
# Runs lazy_missing_test with the loader finding unloadable files first under the names of
# libpng and libjpeg (empty files: "file too short"), in a scratch folder of its own.
# Usage: lazy_missing_test.sh <program>
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-lazy.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/broken"
: > "$work/broken/libpng16.so.16"
: > "$work/broken/libjpeg.so.62"
HOME=$work PDFTMPDIR=$work LD_LIBRARY_PATH="$work/broken${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$1" "$work"
