#!/usr/bin/env bash
# The Java sample compiled against the jar as a user compiles it, then run with the library
# found through java.library.path; its jobs judged by pdfinfo, pdftotext, pdfsig, pikepdf
# and pdftoppm on the inputs of the pdftool fixtures.
# Usage: java_sample_test.sh JAVAC JAVA JAR LIBDIR SAMPLES FIXTURES PRELOAD
set -euo pipefail
javac=$1 java=$2 jar=$3 libdir=$4 samples=$5 F=$6 preload=$7
py=/usr/bin/python3
if [ -e "$F/skip" ]; then echo "SKIP: $(cat "$F/skip")"; exit 77; fi
[ -e "$F/signer.p12" ] || { echo "the pdftool fixtures are missing"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-java-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home PDFTMPDIR=$work/tmp
mkdir -p "$HOME" "$PDFTMPDIR"
cd "$work"

failures=0 passed=0
check() { # name, expected, actual
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
squeeze() { tr -d ' \t\n\f\r'; }

"$javac" -Xlint:all -Werror -cp "$jar" -d classes "$samples/java/PdfTool.java"
# In a sanitizer build the VM runs with the sanitizer runtime loaded first.
if [ -n "$preload" ]; then
  export LD_PRELOAD="$preload"
  export ASAN_OPTIONS="handle_segv=0:detect_leaks=0:allow_user_segv_handler=1:abort_on_error=1"
fi
tool() { "$java" -cp "$jar:classes" -Djava.library.path="$libdir" PdfTool "$@"; }
status() { set +e; tool "$@" >status.out 2>status.err; local s=$?; set -e; echo $s; }

field() { sed -n "s/^$1: *//p" | head -1; }
info=$(tool info "$F/letters.pdf")
check "info pages" "$(pdfinfo "$F/letters.pdf" | field Pages)" "$(field Pages <<<"$info")"
check "info title" "$(pdfinfo "$F/letters.pdf" | field Title)" "$(field Title <<<"$info")"
check "text" "$(pdftotext -raw "$F/letters.pdf" - | squeeze)" "$(tool text "$F/letters.pdf" | squeeze)"
check "sign" 0 "$(status sign "$F/letters.pdf" signed.pdf "$F/signer.p12" secret)"
check "sign prints the signer" "signed by Pdftool Signer, 2 pages" "$(cat status.out)"
out=$(pdfsig -nssdir "sql:$F/nss" signed.pdf 2>&1 || true)
check "sign pdfsig valid" 1 "$(grep -c 'Signature Validation: Signature is Valid.' <<<"$out")"
check "sign pdfsig trusted" 1 "$(grep -c 'Certificate Validation: Certificate is Trusted.' <<<"$out")"
check "sign reason" "Approved from Java" \
  "$($py -c 'import pikepdf, sys; pdf = pikepdf.open(sys.argv[1]); print(pdf.Root.AcroForm.Fields[0].V.Reason)' signed.pdf)"
check "info of the signed file" "1" "$(tool info signed.pdf | field Signatures)"
check "render" 0 "$(status render "$F/drawing.pdf" page.png 2 72)"
pdftoppm -r 72 -png -f 2 -l 2 -singlefile "$F/drawing.pdf" peer
psnr=$($py "$samples/tests/pdftool_peers.py" psnr page.png peer.png)
check "render PSNR at least 25" yes "$($py -c 'import sys; print("yes" if sys.argv[1] == "inf" or float(sys.argv[1]) >= 25 else sys.argv[1])' "$psnr")"
check "wrong password" 4 "$(status sign "$F/letters.pdf" bad.pdf "$F/signer.p12" wrong)"
check "wrong password message" 1 "$(grep -c '(error 17)' status.err)"
# Under the C locale the extracted text keeps the letters of its ligatures.
check "text of ligatures under C" "nicefilelist.sty flow ffect ffix ffly star stop" \
  "$(env -u LANG -u LANGUAGE LC_ALL=C "$java" -cp "$jar:classes" -Djava.library.path="$libdir" PdfTool text \
    "$F/ligatures.pdf" | tr -d '\f' | head -1)"
check "missing file" 3 "$(status info missing.pdf)"
check "usage" 2 "$(status frobnicate)"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
