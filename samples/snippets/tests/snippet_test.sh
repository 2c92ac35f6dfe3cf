#!/usr/bin/env bash
# Runs one snippet of samples/snippets on files made here and judges what it wrote with a
# peer: pdfinfo, pdftotext, qpdf, pdfsig, mutool, pikepdf, pdfimages, pdftoppm, tiffinfo.
# Usage: snippet_test.sh NAME SNIPPET SOURCE-DIR
#        snippet_test.sh java_quickstart JAVA SOURCE-DIR CLASSPATH LIBRARY PRELOAD
set -euo pipefail

name=$1 snippet=$2 src=$3
samples=$src/samples fixtures=$src/samples/snippets/tests/snippet_fixtures.py
python=/usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-snippet.XXXXXX")
servers=()
cleanup() {
  local fd
  for fd in "${servers[@]}"; do exec {fd}>&-; done
  wait
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home PDFTMPDIR=$work/tmp
mkdir -p "$HOME" "$PDFTMPDIR"
cd "$work"

need() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is needed"; exit 77; }; done
}
fail() { echo "FAIL $name: $*"; exit 1; }
expect() { [ "$2" == "$3" ] || fail "$1: expected '$2', got '$3'"; }
contains() { grep -qF -- "$2" <<<"$3" || fail "$1: '$2' not in: $3"; }
squeeze() { tr -d ' \t\n\f\r'; }
qpdf_clean() { qpdf --check "$1" >/dev/null || fail "qpdf --check $1"; }
# pdfsig with the NSS database that trusts the test CA: the lines of signature N.
pdfsig_valid() {
  local out
  out=$(pdfsig -nssdir "sql:$2" "$1" 2>/dev/null)
  contains "pdfsig $1" "Signature Validation: Signature is Valid." "$out"
  contains "pdfsig $1" "Certificate Validation: Certificate is Trusted." "$out"
}
# PSNR of two images of the same size, in dB (99 when equal); FILE@N is page N of a TIFF.
psnr() {
  "$python" -c 'import sys, math
from PIL import Image
import numpy
def page(name):
    path, _, n = name.partition("@")
    image = Image.open(path)
    image.seek(int(n or 1) - 1)
    return numpy.asarray(image.convert("RGB"), dtype=float)
a, b = (page(f) for f in sys.argv[1:3])
if a.shape != b.shape: print(0); sys.exit()
m = ((a - b) ** 2).mean()
print(99 if m == 0 else int(10 * math.log10(255 ** 2 / m)))' "$1" "$2"
}
# Starts a server that prints its port and serves until its standard input closes; the
# port goes to the variable named first. Its start is polled for, up to a minute on a busy
# machine, and a server that ends first fails at once.
serve() {
  local var=$1 fd pid deadline=$((SECONDS + 60))
  shift
  exec {fd}> >("$@" >"$work/$var.port")
  pid=$!
  servers+=("$fd")
  until [ -s "$work/$var.port" ]; do
    kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.02
  done
  [ -s "$work/$var.port" ] || fail "server $* did not start"
  printf -v "$var" '%s' "$(head -1 "$work/$var.port")"
}
# A PDF/A-2b copy by ghostscript with an sRGB output intent (its fonts embedded).
gs_pdfa() {
  cat >intent.ps <<'PS'
[/_objdef {icc} /type /stream /OBJ pdfmark
[{icc} <</N 3>> /PUT pdfmark
[{icc} (/usr/share/color/icc/sRGB.icc) (r) file /PUT pdfmark
[/_objdef {intent} /type /dict /OBJ pdfmark
[{intent} <</Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc} /OutputConditionIdentifier (sRGB)>> /PUT pdfmark
[{Catalog} <</OutputIntents [{intent}]>> /PUT pdfmark
PS
  gs -q -dBATCH -dNOPAUSE -dNOSAFER -dPDFA=2 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB \
    -sDEVICE=pdfwrite -o "$2" intent.ps "$1" 2>/dev/null
}
"$python" -c 'import reportlab, PIL, pikepdf, cryptography' 2>/dev/null ||
  { echo "SKIP: python3-reportlab, -pil, -pikepdf and -cryptography are needed"; exit 77; }
# letters.pdf (2 pages) and report.pdf (3 pages) for the snippets that read more than hello.pdf.
case $name in
open_inspect | extract_text | merge | pdfa_validate | pdfa_convert | render | obfuscate)
  "$python" "$samples/tests/make_inputs.py" "$work"
  ;;
esac

case $name in
open_inspect)
  need pdfinfo
  out=$("$snippet" letters.pdf)
  expect "pages" "$(pdfinfo letters.pdf | sed -n 's/^Pages: *//p')" "$(sed -n 's/^Pages: //p' <<<"$out")"
  expect "title" "$(pdfinfo letters.pdf | sed -n 's/^Title: *//p')" "$(sed -n 's/^Title: //p' <<<"$out")"
  expect "conformance" "PDF $(pdfinfo letters.pdf | sed -n 's/^PDF version: *//p')" \
    "$(sed -n 's/^Conformance: //p' <<<"$out")"
  expect "fields" "0" "$(sed -n 's/^Signature fields: //p' <<<"$out")"
  printf 'no pdf' >broken.pdf
  if err=$("$snippet" broken.pdf 2>&1); then fail "a broken file opened"; fi
  contains "broken file" "open failed" "$err"
  contains "broken file" "(error 16)" "$err"
  ;;
extract_text)
  need pdftotext
  for range in "1" "2 3" "3 3"; do
    read -r first last <<<"$range"
    peer=(pdftotext -layout -f "$first")
    [ -n "${last:-}" ] && peer+=(-l "$last")
    # shellcheck disable=SC2086  # the page numbers are separate words
    expect "text of report.pdf $range" "$("${peer[@]}" report.pdf - | squeeze)" \
      "$("$snippet" report.pdf $range | squeeze)"
  done
  expect "text of letters.pdf" "$(pdftotext -layout letters.pdf - | squeeze)" "$("$snippet" letters.pdf | squeeze)"
  ;;
merge)
  need qpdf pdftotext
  expect "printed" "4 pages" "$("$snippet" merged.pdf 1 2 letters.pdf report.pdf)"
  expect "qpdf pages" "4" "$(qpdf --show-npages merged.pdf)"
  qpdf_clean merged.pdf
  expect "text" "$( (pdftotext -raw letters.pdf -; pdftotext -raw -l 2 report.pdf -) | squeeze)" \
    "$(pdftotext -raw merged.pdf - | squeeze)"
  ;;
sign_pkcs12 | certify | validate)
  need pdfsig certutil pk12util
  "$python" "$fixtures" pki "$work" --nss-key
  if [ "$name" == sign_pkcs12 ]; then
    "$snippet" "$samples/hello.pdf" signed.pdf signer.p12 secret
    pdfsig_valid signed.pdf nss
    if err=$("$snippet" "$samples/hello.pdf" wrong.pdf signer.p12 wrong 2>&1); then fail "a wrong password signed"; fi
    contains "wrong password" "(error 17)" "$err"
  elif [ "$name" == certify ]; then
    need mutool
    "$snippet" "$samples/hello.pdf" certified.pdf signer.p12 secret
    pdfsig_valid certified.pdf nss
    expect "DocMDP permissions" "2" \
      "$("$python" -c 'import pikepdf, sys; print(pikepdf.open(sys.argv[1]).Root.Perms.DocMDP.Reference[0].TransformParams.P)' certified.pdf)"
    contains "appearance text" "Certified: Final version" "$(mutool draw -q -F txt certified.pdf 1 2>/dev/null)"
  else
    # A signature made by the peer: valid with the CA trusted, not trusted without, and
    # invalid once a signed byte changed.
    # (pdfsig may end with a non-zero status when NSS does not shut down cleanly.)
    pdfsig -nssdir sql:nss -add-signature -nick signer "$samples/hello.pdf" peer.pdf >/dev/null 2>&1 || true
    pdfsig_valid peer.pdf nss
    out=$("$snippet" peer.pdf ca.pem) || fail "a valid signature was not valid: $out"
    contains "trusted" ": valid (1024)" "$out"
    if out=$("$snippet" peer.pdf); then fail "an untrusted signature was valid"; fi
    contains "untrusted" ": indeterminate" "$out"
    "$python" -c 'import sys
d = bytearray(open(sys.argv[1], "rb").read()); d[d.find(b"Hello")] = ord("J")
open(sys.argv[2], "wb").write(d)' peer.pdf tampered.pdf
    if out=$("$snippet" tampered.pdf ca.pem); then fail "a changed document was valid"; fi
    contains "changed" ": invalid (2)" "$out"
  fi
  ;;
sign_pkcs11)
  need pdfsig certutil softhsm2-util pkcs11-tool openssl
  module=/usr/lib/softhsm/libsofthsm2.so
  [ -f "$module" ] || { echo "SKIP: $module is needed"; exit 77; }
  "$python" "$fixtures" pki "$work"
  mkdir tokens
  printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" >softhsm2.conf
  export SOFTHSM2_CONF=$work/softhsm2.conf
  softhsm2-util --init-token --free --label snippets --pin 1234 --so-pin 5678 >/dev/null
  openssl pkcs8 -topk8 -nocrypt -outform DER -in signer.key -out signer.p8
  tool=(pkcs11-tool --module "$module" --login --pin 1234 --token-label snippets)
  "${tool[@]}" --write-object signer.p8 --type privkey --id 01 --label signer >/dev/null 2>&1
  "${tool[@]}" --write-object signer.der --type cert --id 01 --label signer-cert >/dev/null 2>&1
  "$snippet" "$samples/hello.pdf" signed.pdf "$module" 1234 "Snippet Signer"
  pdfsig_valid signed.pdf nss
  if "$snippet" "$samples/hello.pdf" wrong.pdf "$module" 9999 "Snippet Signer" 2>/dev/null; then
    fail "a wrong PIN signed"
  fi
  ;;
timestamp_ltv)
  need pdfsig certutil openssl
  # One loopback server is the CA's CRL distribution point and its time-stamp authority.
  serve port "$python" "$fixtures" serve "$work"
  "$python" "$fixtures" pki "$work" --crl "http://127.0.0.1:$port/ca.crl"
  "$snippet" "$samples/hello.pdf" stamped.pdf signer.p12 secret "http://127.0.0.1:$port/tsa"
  pdfsig_valid stamped.pdf nss
  contains "document time-stamp" "Signer Certificate Common Name: Snippet TSA" "$(pdfsig -nocert stamped.pdf 2>/dev/null)"
  # The signature carries its time-stamp token; the DSS holds the CA's CRL as served.
  expect "signature time-stamp" "True" "$("$python" -c 'import sys, pikepdf
from asn1crypto import cms
pdf = pikepdf.open(sys.argv[1])
sig = [f.V for f in pdf.Root.AcroForm.Fields if f.V.get("/SubFilter") != "/ETSI.RFC3161"][0]
info = cms.ContentInfo.load(bytes(sig.Contents))["content"]["signer_infos"][0]
print(any(a["type"].native == "signature_time_stamp_token" for a in info["unsigned_attrs"]))' stamped.pdf)"
  expect "DSS CRL" "True" "$("$python" -c 'import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
print(open(sys.argv[2], "rb").read() in [c.read_bytes() for c in pdf.Root.DSS.CRLs])' stamped.pdf ca.crl)"
  ;;
pdfa_validate)
  need gs
  [ -f /usr/share/color/icc/sRGB.icc ] || { echo "SKIP: icc-profiles-free is needed"; exit 77; }
  gs_pdfa letters.pdf a2b.pdf
  out=$("$snippet" a2b.pdf) || fail "ghostscript's PDF/A-2b did not conform: $out"
  expect "ghostscript's PDF/A-2b" "conforms to PDF/A-2b (0 findings)" "$out"
  if out=$("$snippet" "$samples/hello.pdf" PDF/A-2b); then fail "a plain file conformed to PDF/A-2b"; fi
  contains "plain file" "The font Helvetica must be embedded." "$out"
  contains "plain file" "does not conform to PDF/A-2b" "$out"
  expect "plain file against its claim" "conforms to PDF 1.4 (0 findings)" "$("$snippet" "$samples/hello.pdf")"
  ;;
pdfa_convert)
  need qpdf pdffonts pdfinfo pdftotext
  out=$("$snippet" letters.pdf letters-a.pdf PDF/A-2b)
  contains "conversion" "written as PDF/A-2" "$out"
  qpdf_clean letters-a.pdf
  expect "part" "2" "$(pdfinfo -meta letters-a.pdf | sed -n 's/.*<pdfaid:part>\(.*\)<.*/\1/p')"
  expect "fonts embedded" "" "$(pdffonts letters-a.pdf | tail -n +3 | awk '$(NF-4) != "yes"')"
  expect "text" "$(pdftotext letters.pdf - | squeeze)" "$(pdftotext letters-a.pdf - | squeeze)"
  ;;
optimize)
  need qpdf pdfimages pdftotext
  "$python" "$fixtures" images "$work"
  "$snippet" picture.pdf web.pdf web >/dev/null
  qpdf_clean web.pdf
  # The 600 DPI image is resampled to 150 DPI.
  expect "image width" "150" "$(pdfimages -list web.pdf | awk 'NR == 3 { print $4 }')"
  expect "text" "$(pdftotext picture.pdf - | squeeze)" "$(pdftotext web.pdf - | squeeze)"
  "$snippet" picture.pdf print.pdf print >/dev/null
  qpdf_clean print.pdf
  expect "print keeps the image" "600" "$(pdfimages -list print.pdf | awk 'NR == 3 { print $4 }')"
  ;;
render)
  need pdftoppm tiffinfo
  "$snippet" letters.pdf page2.png 2 72
  pdftoppm -r 72 -f 2 -l 2 -singlefile -png letters.pdf peer
  [ "$(psnr page2.png peer.png)" -ge 30 ] || fail "page 2 is not pdftoppm's: $(psnr page2.png peer.png) dB"
  "$snippet" report.pdf report.tif 50
  pdftoppm -r 50 -f 3 -l 3 -singlefile -png report.pdf peer3
  # pdftoppm's PNG: width and height are the big-endian words at bytes 16 and 20.
  size=$(od -An -tu1 -j16 -N8 peer3.png | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  info=$(tiffinfo report.tif 2>/dev/null)
  expect "TIFF pages" "3" "$(grep -c "Image Width: ${size% *} Image Length: ${size#* }" <<<"$info")"
  contains "TIFF compression" "Compression Scheme: LZW" "$info"
  [ "$(psnr report.tif@3 peer3.png)" -ge 30 ] || fail "TIFF page 3 is not pdftoppm's: $(psnr report.tif@3 peer3.png) dB"
  ;;
image2pdf)
  need qpdf pdfimages
  "$python" "$fixtures" images "$work"
  expect "printed" "2 pages" "$("$snippet" images.pdf photo.png scan.jpg)"
  qpdf_clean images.pdf
  list=$(pdfimages -list images.pdf | tail -n +3)
  expect "images" "160x120 200x100" "$(awk '{ print $4 "x" $5 }' <<<"$list" | paste -sd ' ')"
  # The PNG's samples and the JPEG's pixels come out as they went in.
  pdfimages -png -f 1 -l 1 images.pdf png
  pdfimages -all -f 2 -l 2 images.pdf jpg
  expect "PNG samples" "99" "$(psnr photo.png png-000.png)"
  expect "JPEG kept" "99" "$(psnr scan.jpg jpg-000.jpg)"
  "$snippet" --pdfa archive.pdf photo.png >/dev/null
  expect "PDF/A part" "2" "$(pdfinfo -meta archive.pdf | sed -n 's/.*<pdfaid:part>\(.*\)<.*/\1/p')"
  ;;
obfuscate)
  need gs pdftotext pdftoppm
  [ -f /usr/share/color/icc/sRGB.icc ] || { echo "SKIP: icc-profiles-free is needed"; exit 77; }
  gs_pdfa letters.pdf bill.pdf
  "$snippet" bill.pdf obfuscated.pdf
  contains "input text" "Dear reader" "$(pdftotext bill.pdf -)"
  if grep -q "Dear\|reader\|Zürich" <(pdftotext obfuscated.pdf -); then fail "the text still extracts"; fi
  for page in 1 2; do
    pdftoppm -r 50 -f $page -l $page -singlefile -png bill.pdf before
    pdftoppm -r 50 -f $page -l $page -singlefile -png obfuscated.pdf after
    expect "page $page looks the same" "99" "$(psnr before.png after.png)"
  done
  if "$snippet" letters.pdf plain.pdf 2>/dev/null; then fail "a file that is no PDF/A was obfuscated"; fi
  ;;
java_quickstart)
  need qpdf pdfimages
  "$python" "$fixtures" images "$work"
  classpath=$4 library=$5 preload=$6
  if [ -n "$preload" ]; then
    export LD_PRELOAD=$preload ASAN_OPTIONS="handle_segv=0:detect_leaks=0:allow_user_segv_handler=1:abort_on_error=1"
  fi
  out=$("$snippet" -Xcheck:jni -Dvorlex.library="$library" -cp "$classpath" QuickStart picture.pdf web.pdf 2>&1)
  unset LD_PRELOAD
  expect "printed" "Pages: 1 Title: untitled Optimized pages: 1" "$(tr '\n' ' ' <<<"$out" | sed 's/ $//')"
  qpdf_clean web.pdf
  expect "image width" "150" "$(pdfimages -list web.pdf | awk 'NR == 3 { print $4 }')"
  ;;
*)
  fail "no test for this snippet"
  ;;
esac
echo "PASS $name"
