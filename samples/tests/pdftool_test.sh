#!/usr/bin/env bash
# The sample program against the peers: `info` agrees with pdfinfo, `text` with
# pdftotext -raw (white space left out), `merge` with qpdf --show-npages and with the
# text of the two inputs one after the other. The inputs are made here by make_inputs.py.
# Usage: pdftool_test.sh <vorlex_pdftool> <samples source dir>
set -euo pipefail

tool=$1 samples=$2
for peer in pdfinfo pdftotext qpdf; do
  command -v "$peer" >/dev/null || { echo "SKIP: $peer is needed"; exit 77; }
done
/usr/bin/python3 -c 'import reportlab' 2>/dev/null || { echo "SKIP: python3-reportlab is needed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-pdftool.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home PDFTMPDIR=$work/tmp
mkdir -p "$HOME" "$PDFTMPDIR"
failures=0 passed=0
check() { # name, expected, actual
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
collapse() { tr -s ' \t\n\f\r' ' ' | sed 's/^ //; s/ $//'; }
# In document order nothing is written between the runs of a page (word gaps are the spaces
# inside runs), so lines meet without a separator: the texts are compared without any.
squeeze() { tr -d ' \t\n\f\r'; }

/usr/bin/python3 "$samples/tests/make_inputs.py" "$work"

# info: the page count and the six texts as pdfinfo reads them.
for f in "$work/letters.pdf" "$work/report.pdf" "$samples/hello.pdf"; do
  ours=$("$tool" info "$f")
  theirs=$(pdfinfo "$f")
  field() { sed -n "s/^$1: *//p" <<<"$2" | head -1; }
  check "info pages $(basename "$f")" "$(field Pages "$theirs")" "$(field Pages "$ours")"
  for key in Title Author Subject Keywords Creator Producer; do
    check "info $key $(basename "$f")" "$(field "$key" "$theirs")" "$(field "$key" "$ours")"
  done
  check "info signatures $(basename "$f")" "0" "$(field Signatures "$ours")"
done
check "info conformance" "PDF $(sed -n 's/^PDF version: *//p' <<<"$(pdfinfo "$samples/hello.pdf")")" \
  "$(sed -n 's/^Conformance: *//p' <<<"$("$tool" info "$samples/hello.pdf")")"

# text: whole documents and ranges; the words themselves keep their spaces.
check "text words" "Report page 1, line 1: figures and words." \
  "$("$tool" text "$work/report.pdf" 1 1 | head -c 41)"
for args in "letters.pdf" "report.pdf" "report.pdf 2" "report.pdf 2 3"; do
  read -r name first last <<<"$args"
  peer=(pdftotext -raw)
  [ -n "${first:-}" ] && peer+=(-f "$first")
  [ -n "${last:-}" ] && peer+=(-l "$last")
  # shellcheck disable=SC2086  # the page numbers are separate words
  ours=$("$tool" text "$work/$name" ${first:-} ${last:-} | squeeze)
  theirs=$("${peer[@]}" "$work/$name" - | squeeze)
  check "text $args" "$theirs" "$ours"
done

# merge: the page count printed, as qpdf counts it, and the text of both inputs.
out=$("$tool" merge "$work/merged.pdf" "$work/letters.pdf" "$work/report.pdf")
check "merge printed" "5 pages" "$out"
check "merge qpdf" "5" "$(qpdf --show-npages "$work/merged.pdf")"
check "merge text" "$( (pdftotext -raw "$work/letters.pdf" -; pdftotext -raw "$work/report.pdf" -) | collapse)" \
  "$(pdftotext -raw "$work/merged.pdf" - | collapse)"

# Failures print the library's message and end non-zero.
printf 'not a pdf' >"$work/broken.pdf"
if err=$("$tool" info "$work/broken.pdf" 2>&1); then
  check "info of a broken file fails" "non-zero" "zero"
else
  check "info of a broken file names the error" "yes" "$(grep -q 'error 16' <<<"$err" && echo yes || echo "$err")"
fi
if "$tool" text "$work/report.pdf" 3 2 >/dev/null 2>&1; then
  check "text of a reversed range fails" "non-zero" "zero"
else
  passed=$((passed + 1))
fi
if "$tool" merge "$work/none.pdf" "$work/letters.pdf" "$work/missing.pdf" >/dev/null 2>&1; then
  check "merge of a missing file fails" "non-zero" "zero"
else
  passed=$((passed + 1))
fi

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
