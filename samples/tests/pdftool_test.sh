#!/usr/bin/env bash
# The sample program's subcommands against the peers, one case per run:
#   pdftool_test.sh TOOL SAMPLES FIXTURES fixtures   makes the shared inputs in FIXTURES
#   pdftool_test.sh TOOL SAMPLES FIXTURES CASE       runs one case on them
# Peers: pdfinfo, pdftotext, pdftoppm, pdfimages, pdffonts and pdfsig (poppler), qpdf,
# openssl (cms, ts) and tiffinfo; pikepdf, Pillow and numpy through pdftool_peers.py.
# Every case works in a fresh folder with HOME and PDFTMPDIR of its own.
set -euo pipefail

tool=$1 samples=$2 fixtures=$3 case=$4
tests=$samples/tests
peers=$tests/pdftool_peers.py
py=/usr/bin/python3
tsp_peer=${TSP_PEER:-}

if [ "$case" = fixtures ]; then
  rm -rf "$fixtures"
  mkdir -p "$fixtures"
  for need in openssl certutil softhsm2-util pkcs11-tool qpdf pdfinfo pdftotext pdftoppm pdfimages pdffonts pdfsig tiffinfo; do
    command -v "$need" >/dev/null || { echo "$need is needed" >"$fixtures/skip"; echo "SKIP: $need is needed"; exit 0; }
  done
  for module in reportlab PIL numpy pikepdf; do
    $py -c "import $module" 2>/dev/null || { echo "python3 $module is needed" >"$fixtures/skip"; echo "SKIP: python3 $module is needed"; exit 0; }
  done
  [ -e /usr/lib/softhsm/libsofthsm2.so ] || { echo "SoftHSM 2 is needed" >"$fixtures/skip"; echo "SKIP: SoftHSM 2 is needed"; exit 0; }
  $py "$tests/pdftool_fixtures.py" "$fixtures" "$tsp_peer"
  echo "fixtures made in $fixtures"
  exit 0
fi
if [ -e "$fixtures/skip" ]; then
  echo "SKIP: $(cat "$fixtures/skip")"
  exit 77
fi
[ -e "$fixtures/signer.p12" ] || { echo "the fixtures are missing: run the fixtures case first"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlex-pdftool-$case.XXXXXX")
servers=()
cleanup() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home PDFTMPDIR=$work/tmp
mkdir -p "$HOME" "$PDFTMPDIR"
cd "$work"
F=$fixtures

failures=0 passed=0
check() { # name, expected, actual
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}
# The exit status of a command (its output to status.out and status.err).
status() { set +e; "$@" >status.out 2>status.err; local s=$?; set -e; echo $s; }
# A number against a lower bound (decimal numbers).
at_least() { # name, bound, value
  if [ "$($py -c "import sys; print('yes' if sys.argv[2] != 'inf' and float(sys.argv[2]) >= float(sys.argv[1]) or sys.argv[2] == 'inf' else 'no')" "$2" "$3" 2>/dev/null)" = yes ]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s: %s is below %s\n' "$1" "$3" "$2"
  fi
}
below() { # name, bound, value
  if [ "$($py -c "import sys; print('yes' if sys.argv[2] != 'inf' and float(sys.argv[2]) < float(sys.argv[1]) else 'no')" "$2" "$3" 2>/dev/null)" = yes ]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s: %s is not below %s\n' "$1" "$3" "$2"
  fi
}
collapse() { tr -s ' \t\n\f\r' ' ' | sed 's/^ //; s/ $//'; }
# Each non-empty line with its blanks collapsed, the lines joined by commas.
collapse_lines() { tr -d '\f\r' | sed 's/[[:space:]][[:space:]]*/ /g; s/^ //; s/ $//' | grep -v '^$' | paste -sd, -; }
# In document order nothing is written between the runs of a page (word gaps are the spaces
# inside runs), so lines meet without a separator: the texts are compared without any.
squeeze() { tr -d ' \t\n\f\r'; }
# Outputs of separate runs compared by content: each run writes a fresh /ID (whose escapes
# change its length) and may write its date, so their bytes and sizes are no measure.
canonical() { $py "$peers" canonical "$1"; }
# Waits for the server just started (its pid last in servers) to print its port to FILE,
# polling; a server that ends first or stays silent for a minute fails the case.
wait_for_port() { # file, what
  local deadline=$((SECONDS + 60))
  until [ -s "$1" ]; do
    if ! kill -0 "${servers[-1]}" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "FAIL $2 did not start" >&2
      exit 1
    fi
    sleep 0.02
  done
  head -1 "$1"
}
qpdf_clean() { qpdf --check "$1" 2>&1 | grep -c '^No syntax or stream encoding errors found' || true; }
# pdfsig's lines about all signatures: "N valid M trusted".
pdfsig_summary() {
  local out
  out=$(pdfsig -nssdir "sql:$F/nss" "$1" 2>&1 || true)
  echo "$(grep -c 'Signature Validation: Signature is Valid.' <<<"$out") valid" \
    "$(grep -c 'Certificate Validation: Certificate is Trusted.' <<<"$out") trusted"
}
pdfsig_field() { pdfsig -nssdir "sql:$F/nss" "$1" 2>/dev/null | sed -n "s/^  - $2: //p" | paste -sd, -; }
key=(--p12 "$F/signer.p12" --p12-password secret)
token=(--pkcs11 /usr/lib/softhsm/libsofthsm2.so --pin 1234)

# The loopback time-stamp authority on a copy of its folder (openssl ts writes its serial).
start_tsa() {
  cp -r "$F/tsa" tsa
  sed -i "s#^dir = .*#dir = $work/tsa#" tsa/ts.cnf
  mkfifo tsa.stdin
  $py "$tsp_peer" serve "$work/tsa" "$work/tsa.log" <tsa.stdin >tsa.port 2>/dev/null &
  servers+=($!)
  exec 9>tsa.stdin
  tsa="http://127.0.0.1:$(wait_for_port tsa.port "the time-stamp authority")"
}

case_info() {
  $py "$tests/make_inputs.py" .
  for f in letters.pdf report.pdf "$samples/hello.pdf"; do
    ours=$("$tool" info "$f")
    theirs=$(pdfinfo "$f")
    field() { sed -n "s/^$1: *//p" <<<"$2" | head -1; }
    check "info pages $(basename "$f")" "$(field Pages "$theirs")" "$(field Pages "$ours")"
    for name in Title Author Subject Keywords Creator Producer; do
      check "info $name $(basename "$f")" "$(field "$name" "$theirs")" "$(field "$name" "$ours")"
    done
    check "info signatures $(basename "$f")" "0" "$(field Signatures "$ours")"
  done
  check "info conformance" "PDF $(sed -n 's/^PDF version: *//p' <<<"$(pdfinfo "$samples/hello.pdf")")" \
    "$(sed -n 's/^Conformance: *//p' <<<"$("$tool" info "$samples/hello.pdf")")"
  # Encrypted: the password is needed (status 5), and then the same answers.
  qpdf --encrypt user owner 256 -- letters.pdf locked.pdf
  check "info without the password" 5 "$(status "$tool" info locked.pdf)"
  check "info names the password error" 1 "$(grep -c 'error 17' status.err)"
  check "info with the password" "$(pdfinfo -upw user locked.pdf | sed -n 's/^Pages: *//p')" \
    "$("$tool" info locked.pdf --password user | sed -n 's/^Pages: *//p')"
  check "info lists the permissions" 1 "$("$tool" info locked.pdf user | grep -c '^Permissions: print')"
  # Signature fields of a signed file, as pdfsig names them.
  "$tool" sign letters.pdf signed.pdf "${key[@]}" >/dev/null
  check "info signature count" "1" "$("$tool" info signed.pdf | sed -n 's/^Signatures: *//p')"
  field=$(pdfsig_field signed.pdf 'Signature Field Name')
  check "info signature field" "$field (signature, page $($py "$peers" widget-page signed.pdf "$field"))" \
    "$("$tool" info signed.pdf | sed -n 's/^  //p')"
  # Failures: not a PDF (4, error 16), no file (3), no FILE (2).
  printf 'not a pdf' >broken.pdf
  check "info of a broken file" 4 "$(status "$tool" info broken.pdf)"
  check "info of a broken file names the error" 1 "$(grep -c 'error 16' status.err)"
  check "info of a missing file" 3 "$(status "$tool" info missing.pdf)"
  check "info without FILE" 2 "$(status "$tool" info)"
}

case_text() {
  $py "$tests/make_inputs.py" .
  # Whole documents and ranges; the words themselves keep their spaces.
  check "text words" "Report page 1, line 1: figures and words." "$("$tool" text report.pdf 1 1 | head -c 41)"
  for args in "letters.pdf" "report.pdf" "report.pdf 2" "report.pdf 2 3"; do
    read -r name first last <<<"$args"
    peer=(pdftotext -raw)
    [ -n "${first:-}" ] && peer+=(-f "$first")
    [ -n "${last:-}" ] && peer+=(-l "$last")
    # shellcheck disable=SC2086  # the page numbers are separate words
    ours=$("$tool" text "$name" ${first:-} ${last:-} | squeeze)
    theirs=$("${peer[@]}" "$name" - | squeeze)
    check "text $args" "$theirs" "$ours"
  done
  check "text of a reversed range" 2 "$(status "$tool" text report.pdf 3 2)"
  check "text of page 0" 2 "$(status "$tool" text report.pdf 0)"
  check "text of a missing file" 3 "$(status "$tool" text missing.pdf)"
  check "text with an unknown option" 2 "$(status "$tool" text report.pdf --bold)"
  # --layout: as on the page, a table's cells side by side on their row, as pdftotext
  # -layout has them; a form feed after each page.
  $py - <<'EOF2'
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas
c = canvas.Canvas("table.pdf", pagesize=A4)
c.setFont("Courier", 12)
for i, (name, amount) in enumerate([("Apples", "12"), ("Pears", "7"), ("Plums", "130")]):
    c.drawString(72, 700 - 20 * i, name)
    c.drawRightString(400, 700 - 20 * i, amount)
c.showPage()
c.save()
EOF2
  check "text --layout" 0 "$(status "$tool" text table.pdf --layout)"
  check "text --layout rows" "Apples 12,Pears 7,Plums 130" "$(grep -v '^[[:space:]]*$' status.out | tr -d '\f' | collapse_lines)"
  check "text --layout as pdftotext -layout" "$(pdftotext -layout table.pdf - | grep -v '^[[:space:]]*$' | tr -d '\f' | collapse_lines)" \
    "$(grep -v '^[[:space:]]*$' status.out | tr -d '\f' | collapse_lines)"
  check "text --layout gap kept" yes "$(grep -q 'Apples   *12' status.out && echo yes)"
  check "text --layout form feeds" 3 "$("$tool" text report.pdf --layout | tr -cd '\f' | wc -c)"
  check "text --layout of a range" "$(pdftotext -layout -f 2 -l 2 report.pdf - | collapse_lines)" \
    "$("$tool" text report.pdf 2 2 --layout | collapse_lines)"
  # Under the C locale (no LANG, as cron jobs and services run) ligatures come out as
  # their letters and metadata beyond ASCII as '?', never lost; under UTF-8 as they are.
  c() { env -u LANG -u LANGUAGE LC_ALL=C "$@"; }
  check "text of ligatures under C" "nicefilelist.sty flow ffect ffix ffly star stop" \
    "$(c "$tool" text "$fixtures/ligatures.pdf" | tr -d '\f' | head -1)"
  check "text of ligatures under C.UTF-8" "$(pdftotext -raw "$fixtures/ligatures.pdf" - | squeeze)" \
    "$(LC_ALL=C.UTF-8 "$tool" text "$fixtures/ligatures.pdf" | squeeze)"
  info=$(c "$tool" info "$fixtures/ligatures.pdf")
  check "info title under C" "final flow" "$(sed -n 's/^Title: *//p' <<<"$info")"
  check "info author under C" "????" "$(sed -n 's/^Author: *//p' <<<"$info")"
  check "info producer under C" "Microsoft? Word" "$(sed -n 's/^Producer: *//p' <<<"$info")"
  check "info producer under C.UTF-8" "$(pdfinfo "$fixtures/ligatures.pdf" | sed -n 's/^Producer: *//p')" \
    "$(LC_ALL=C.UTF-8 "$tool" info "$fixtures/ligatures.pdf" | sed -n 's/^Producer: *//p')"
}

case_merge() {
  $py "$tests/make_inputs.py" .
  # All pages: the page count printed, as qpdf counts it, and the text of both inputs.
  check "merge printed" "5 pages" "$("$tool" merge merged.pdf letters.pdf report.pdf)"
  check "merge qpdf pages" "5" "$(qpdf --show-npages merged.pdf)"
  check "merge qpdf check" 1 "$(qpdf_clean merged.pdf)"
  check "merge text" "$( (pdftotext -raw letters.pdf -; pdftotext -raw report.pdf -) | collapse)" \
    "$(pdftotext -raw merged.pdf - | collapse)"
  # Page ranges: N, N-M, N- and -M.
  check "merge ranges printed" "6 pages" \
    "$("$tool" merge ranges.pdf letters.pdf:2 report.pdf:2-3 report.pdf:3- letters.pdf:-2)"
  check "merge ranges qpdf check" 1 "$(qpdf_clean ranges.pdf)"
  check "merge ranges text" "$( (pdftotext -raw -f 2 -l 2 letters.pdf -; pdftotext -raw -f 2 -l 3 report.pdf -
    pdftotext -raw -f 3 -l 3 report.pdf -; pdftotext -raw -f 1 -l 2 letters.pdf -) | collapse)" \
    "$(pdftotext -raw ranges.pdf - | collapse)"
  # A file whose name holds a colon is a file.
  cp report.pdf "odd:1.pdf"
  check "merge of a file named with a colon" "3 pages" "$("$tool" merge colon.pdf "odd:1.pdf")"
  # Failures leave OUT as it was.
  printf 'keep me' >kept.pdf
  check "merge of a missing file" 3 "$(status "$tool" merge kept.pdf letters.pdf missing.pdf)"
  check "merge of a reversed range" 2 "$(status "$tool" merge kept.pdf report.pdf:3-2)"
  check "merge of a range past the end" 2 "$(status "$tool" merge kept.pdf report.pdf:2-9)"
  check "merge failures keep OUT" "keep me" "$(cat kept.pdf)"
  check "merge leaves no temporary file" "" "$(ls kept.pdf.part* 2>/dev/null || true)"
  check "merge without INPUT" 2 "$(status "$tool" merge out.pdf)"
}

case_sign() {
  start_tsa
  cp "$F/letters.pdf" in.pdf
  # Invisible, with the PKCS#12 file.
  check "sign p12" 0 "$(status "$tool" sign in.pdf signed.pdf "${key[@]}" --reason Approval --location Zurich)"
  check "sign p12 pdfsig" "1 valid 1 trusted" "$(pdfsig_summary signed.pdf)"
  check "sign p12 signer" "Pdftool Signer" "$(pdfsig_field signed.pdf 'Signer Certificate Common Name')"
  check "sign p12 verify" "Signature1: valid signature \"Pdftool Signer\"" \
    "$("$tool" verify signed.pdf --trust "$F/ca.crt")"
  check "sign keeps the input" "$(md5sum <"$F/letters.pdf")" "$(md5sum <in.pdf)"
  # Visible on page 2 with a time-stamp from the authority.
  check "sign visible with a time-stamp" 0 \
    "$(status "$tool" sign in.pdf visible.pdf "${key[@]}" --visible 2,300,100,200,60 --reason Checked --tsa "$tsa/tsa")"
  check "sign visible pdfsig" "1 valid 1 trusted" "$(pdfsig_summary visible.pdf)"
  check "sign time-stamp asked" yes "$([ "$(grep -c '"path": "/tsa"' tsa.log)" -ge 1 ] && echo yes)"
  pdfsig -dump visible.pdf >/dev/null 2>&1 || true
  check "sign time-stamp token embedded" 1 \
    "$(openssl cms -cmsout -print -inform DER -in visible.pdf.sig0 2>/dev/null | grep -c 'id-smime-aa-timeStampToken')"
  # verify names the time-stamp and its time, as openssl ts reads it from the token.
  $py "$peers" stamp-token visible.pdf token.der value.bin
  check "sign time-stamp openssl ts" 1 "$(openssl ts -verify -data value.bin -in token.der -token_in -CAfile tsa/root.pem \
    -untrusted tsa/tsa.pem 2>&1 | grep -c 'Verification: OK')"
  when=$(date -u -d "$(openssl ts -reply -token_in -in token.der -text 2>/dev/null | sed -n 's/^Time stamp: //p')" +%Y-%m-%dT%H:%M:%SZ)
  check "sign time-stamp verify" "Signature1: valid signature \"Pdftool Signer\"; time-stamp valid at $when \"Test TSA\"" \
    "$("$tool" verify visible.pdf --trust "$F/ca.crt" --trust tsa/root.pem)"
  # A token of the same authority over other data (a wrong message imprint): the signature
  # itself stays good (pdfsig, which reads no time-stamp, agrees), but verify says why the
  # time-stamp fails and exits 1; openssl ts refuses the token over the signature value.
  printf 'other data' >other.bin
  openssl ts -query -data other.bin -sha256 -cert -no_nonce -out other.tsq 2>/dev/null
  (cd tsa && openssl ts -reply -queryfile ../other.tsq -inkey tsa.key -signer tsa.pem -config ts.cnf -token_out \
    -out ../other.tst 2>/dev/null)
  $py "$peers" restamp visible.pdf other.tst restamped.pdf
  check "sign wrong imprint openssl ts" 0 "$(openssl ts -verify -data value.bin -in other.tst -token_in -CAfile tsa/root.pem \
    -untrusted tsa/tsa.pem 2>&1 | grep -c 'Verification: OK')"
  check "sign wrong imprint pdfsig" "1 valid 1 trusted" "$(pdfsig_summary restamped.pdf)"
  check "sign wrong imprint verify" 1 "$(status "$tool" verify restamped.pdf --trust "$F/ca.crt" --trust tsa/root.pem)"
  check "sign wrong imprint named" "Signature1: valid signature \"Pdftool Signer\"; time-stamp invalid \"Test TSA\" (hash-failure: The message imprint of the time-stamp does not match. The signature has been modified.)" "$(cat status.out)"
  # The appearance is drawn on page 2 where the box is, and nowhere on page 1.
  pdftoppm -r 36 -png -f 1 -l 2 in.pdf before
  pdftoppm -r 36 -png -f 1 -l 2 visible.pdf after
  check "sign visible page 1 unchanged" inf "$($py "$peers" psnr before-1.png after-1.png)"
  below "sign visible page 2 drawn" 60 "$($py "$peers" psnr before-2.png after-2.png)"
  # Failures: wrong password (5), no key (2), a failing authority (7); OUT untouched.
  check "sign with a wrong password" 5 "$(status "$tool" sign in.pdf bad.pdf --p12 "$F/signer.p12" --p12-password no)"
  check "sign without a key" 2 "$(status "$tool" sign in.pdf bad.pdf)"
  check "sign with a failing authority" 7 "$(status "$tool" sign in.pdf bad.pdf "${key[@]}" --tsa "$tsa/status/500")"
  check "sign with a bad --visible" 2 "$(status "$tool" sign in.pdf bad.pdf "${key[@]}" --visible 0,1,1)"
  check "sign failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
}

# Signing after archiving: a visible signature (or certification) keeps a conforming PDF/A
# input conforming at its own level, and its appearance is drawn.
case_sign_pdfa() {
  "$tool" img2pdf photo-2b.pdf "$F/photo.png" --pdfa 2b >/dev/null
  for level in 1b 2b 3b; do
    "$tool" pdfa-convert "$F/letters.pdf" "letters-$level.pdf" --level "$level" >/dev/null 2>&1
  done
  for input in letters-1b:1b letters-2b:2b letters-3b:3b photo-2b:2b; do
    name=${input%%:*} level=${input##*:}
    check "sign pdfa $name input conforms" 0 "$(status "$tool" pdfa-validate "$name.pdf" --level "$level")"
    check "sign pdfa $name visible" 0 \
      "$(status "$tool" sign "$name.pdf" "$name-signed.pdf" "${key[@]}" --visible 1,72,72,200,60)"
    check "sign pdfa $name still conforms" 0 "$(status "$tool" pdfa-validate "$name-signed.pdf" --level "$level")"
    check "sign pdfa $name findings" "" "$(grep -v 'conforms to' status.out || true)"
    check "sign pdfa $name verify" "Signature1: valid signature \"Pdftool Signer\"" \
      "$("$tool" verify "$name-signed.pdf" --trust "$F/ca.crt")"
    check "sign pdfa $name pdfsig" "1 valid 1 trusted" "$(pdfsig_summary "$name-signed.pdf")"
    pdftoppm -r 36 -png -f 1 -l 1 "$name.pdf" "$name-before"
    pdftoppm -r 36 -png -f 1 -l 1 "$name-signed.pdf" "$name-after"
    below "sign pdfa $name appearance drawn" 60 "$($py "$peers" psnr "$name-before-1.png" "$name-after-1.png")"
  done
  check "certify pdfa visible" 0 \
    "$(status "$tool" certify letters-2b.pdf certified-2b.pdf "${key[@]}" --visible 1,72,72)"
  check "certify pdfa still conforms" 0 "$(status "$tool" pdfa-validate certified-2b.pdf --level 2b)"
  # An image with an alpha channel needs transparency: the page then gets its blending space.
  $py -c "from PIL import Image; Image.new('RGBA', (120, 60), (200, 30, 30, 128)).save('alpha.png')"
  printf '<content size="200pt 60pt"><image src="%s" width="100pt" margin-left="0pt"/></content>' "$work/alpha.png" >alpha.xml
  for level in 1b 2b 3b; do
    check "sign pdfa $level alpha image" 0 \
      "$(status "$tool" sign "letters-$level.pdf" "alpha-$level.pdf" "${key[@]}" --visible 1,72,72 --appearance alpha.xml)"
    check "sign pdfa $level alpha image conforms" 0 "$(status "$tool" pdfa-validate "alpha-$level.pdf" --level "$level")"
  done
}

# An encrypted input: signed with the user password it stays encrypted; with the owner
# password the output is not encrypted, and the tool says so.
case_sign_encrypted() {
  qpdf --encrypt u o 256 -- "$F/letters.pdf" enc.pdf
  check "sign encrypted user" 0 "$(status "$tool" sign enc.pdf user.pdf "${key[@]}" --password u)"
  check "sign encrypted user says nothing" "" "$(grep -i encrypt status.err || true)"
  check "sign encrypted user keeps it" "R = 6" "$(qpdf --show-encryption --password=u user.pdf 2>&1 | grep -o 'R = 6')"
  check "sign encrypted owner" 0 "$(status "$tool" sign enc.pdf owner.pdf "${key[@]}" --password o)"
  check "sign encrypted owner says so" 1 \
    "$(grep -c "warning: The output is not encrypted: the input's encryption was removed." status.err)"
  check "sign encrypted owner output" "File is not encrypted" "$(qpdf --show-encryption owner.pdf 2>&1)"
  check "sign encrypted owner pdfsig" "1 valid 1 trusted" "$(pdfsig_summary owner.pdf)"
}

# A self-signed signing certificate given as the trust anchor is trusted, whatever its
# extensions; another self-signed certificate as the anchor leaves it untrusted. openssl
# verify with the same anchor agrees.
case_sign_selfsigned() {
  local n=0 exts
  for exts in "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature" \
      "basicConstraints=critical,CA:TRUE" \
      "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,digitalSignature"; do
    n=$((n + 1))
    printf "[req]\ndistinguished_name=dn\n[dn]\n[v3]\n$exts\n" >self$n.cnf
    openssl req -x509 -newkey rsa:2048 -nodes -keyout self$n.key -out self$n.crt -days 30 -subj "/CN=Self Signer $n" \
      -config self$n.cnf -extensions v3 2>/dev/null
    openssl pkcs12 -export -inkey self$n.key -in self$n.crt -out self$n.p12 -passout pass:pw
    check "selfsigned $n sign" 0 "$(status "$tool" sign "$F/letters.pdf" self$n.pdf --p12 self$n.p12 --p12-password pw)"
    check "selfsigned $n trusted" "Signature1: valid signature \"Self Signer $n\"" \
      "$("$tool" verify self$n.pdf --trust self$n.crt)"
    check "selfsigned $n openssl" "self$n.crt: OK" "$(openssl verify -CAfile self$n.crt self$n.crt 2>&1)"
  done
  check "selfsigned other anchor" 1 "$(status "$tool" verify self1.pdf --trust self2.crt)"
  check "selfsigned other anchor says" 1 "$(grep -c 'not-trusted' status.out)"
  check "selfsigned other anchor openssl" 0 "$(openssl verify -CAfile self2.crt self1.crt 2>&1 | grep -c ': OK')"
}

case_sign_pkcs11() {
  export SOFTHSM2_CONF=$work/softhsm2.conf
  # A copy of the token: SoftHSM writes to its files.
  cp -r "$F/softhsm" softhsm
  sed "s#^directories.tokendir = .*#directories.tokendir = $work/softhsm/tokens#" "$F/softhsm2.conf" >softhsm2.conf
  check "sign pkcs11" 0 "$(status "$tool" sign "$F/letters.pdf" token.pdf "${token[@]}")"
  check "sign pkcs11 pdfsig" "1 valid 1 trusted" "$(pdfsig_summary token.pdf)"
  check "sign pkcs11 signer" "Pdftool Signer" "$(pdfsig_field token.pdf 'Signer Certificate Common Name')"
  check "sign pkcs11 named, visible" 0 \
    "$(status "$tool" sign "$F/letters.pdf" named.pdf "${token[@]}" --cert "Pdftool Signer" --visible 1,72,72 --text "Approved|by the board")"
  check "sign pkcs11 named pdfsig" "1 valid 1 trusted" "$(pdfsig_summary named.pdf)"
  check "sign pkcs11 verify" "Signature1: valid signature \"Pdftool Signer\"" \
    "$("$tool" verify named.pdf --trust "$F/ca.crt")"
  check "sign pkcs11 wrong PIN" 5 "$(status "$tool" sign "$F/letters.pdf" bad.pdf --pkcs11 /usr/lib/softhsm/libsofthsm2.so --pin 0000)"
  check "sign pkcs11 unknown certificate" 6 "$(status "$tool" sign "$F/letters.pdf" bad.pdf "${token[@]}" --cert Nobody)"
  check "sign pkcs11 names the missing certificate" 1 "$(grep -c 'Nobody' status.err)"
  check "sign pkcs11 without PIN" 2 "$(status "$tool" sign "$F/letters.pdf" bad.pdf --pkcs11 /usr/lib/softhsm/libsofthsm2.so)"
  check "sign pkcs11 failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
}

case_certify() {
  check "certify" 0 "$(status "$tool" certify "$F/letters.pdf" certified.pdf "${key[@]}")"
  check "certify pdfsig" "1 valid 1 trusted" "$(pdfsig_summary certified.pdf)"
  check "certify no changes" 1 "$($py "$peers" docmdp certified.pdf)"
  check "certify forms" 0 "$(status "$tool" certify "$F/letters.pdf" forms.pdf "${key[@]}" --permissions forms)"
  check "certify forms pdfsig" "1 valid 1 trusted" "$(pdfsig_summary forms.pdf)"
  check "certify forms permissions" 2 "$($py "$peers" docmdp forms.pdf)"
  check "certify annotate permissions" 3 \
    "$("$tool" certify "$F/letters.pdf" annotate.pdf "${key[@]}" --permissions annotate >/dev/null && $py "$peers" docmdp annotate.pdf)"
  check "certify verify" "Signature1: valid certification \"Pdftool Signer\"" \
    "$("$tool" verify forms.pdf --trust "$F/ca.crt")"
  check "certify bad permissions" 2 "$(status "$tool" certify "$F/letters.pdf" bad.pdf "${key[@]}" --permissions all)"
  check "certify of a missing file" 3 "$(status "$tool" certify missing.pdf bad.pdf "${key[@]}")"
  check "certify failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
}

case_timestamp() {
  start_tsa
  check "timestamp" 0 "$(status "$tool" timestamp "$F/letters.pdf" stamped.pdf --tsa "$tsa/tsa")"
  check "timestamp pdfsig signer" "Test TSA" "$(pdfsig_field stamped.pdf 'Signer Certificate Common Name')"
  check "timestamp pdfsig covers the file" 1 "$(pdfsig stamped.pdf 2>/dev/null | grep -c 'Total document signed')"
  # pdfsig does not check document time-stamps: openssl ts checks the token over the ranges.
  $py - <<'EOF'
import pikepdf
pdf = pikepdf.open("stamped.pdf")
sig = [f for f in pdf.Root.AcroForm.Fields if "/V" in f][0].V
r = [int(x) for x in sig.ByteRange]
data = open("stamped.pdf", "rb").read()
open("ranges.bin", "wb").write(data[r[0]:r[0] + r[1]] + data[r[2]:r[2] + r[3]])
open("token.der", "wb").write(bytes(sig.Contents))
print(sig.SubFilter)
EOF
  check "timestamp openssl ts" 1 "$(openssl ts -verify -data ranges.bin -in token.der -token_in -CAfile tsa/root.pem \
    -untrusted tsa/tsa.pem 2>&1 | grep -c 'Verification: OK')"
  check "timestamp verify" "Signature1: valid timestamp \"Test TSA\"" \
    "$("$tool" verify stamped.pdf --trust tsa/root.pem)"
  check "timestamp after a signature" 0 "$(status "$tool" sign "$F/letters.pdf" signed.pdf "${key[@]}")"
  check "timestamp after a signature, stamped" 0 "$(status "$tool" timestamp signed.pdf both.pdf --tsa "$tsa/tsa")"
  check "timestamp after a signature, pdfsig" "1 valid" "$(pdfsig_summary both.pdf | cut -d' ' -f1-2)"
  check "timestamp after a signature, verify" 0 "$(status "$tool" verify both.pdf --trust "$F/ca.crt" --trust tsa/root.pem)"
  check "timestamp after a signature, verify lines" "valid signature,valid timestamp" \
    "$(cut -d' ' -f2-3 status.out | paste -sd, -)"
  check "timestamp without --tsa" 2 "$(status "$tool" timestamp "$F/letters.pdf" bad.pdf)"
  check "timestamp from a rejecting authority" 7 "$(status "$tool" timestamp "$F/letters.pdf" bad.pdf --tsa "$tsa/rejected")"
  check "timestamp failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
}

case_ltv() {
  # A CRL served on a free port, and a signer whose certificate names it.
  mkdir crl
  cat >ca.cnf <<EOF
[ca]
default_ca = test_ca
[test_ca]
database = $work/index.txt
crlnumber = $work/crlnumber
default_md = sha256
default_crl_days = 30
EOF
  : >index.txt
  echo 01 >crlnumber
  openssl ca -gencrl -config ca.cnf -keyfile "$F/ca.key" -cert "$F/ca.crt" -out crl.pem 2>/dev/null
  openssl crl -in crl.pem -outform DER -out ca.crl
  $py -c '
import http.server, socketserver, sys, os, signal
signal.alarm(120)
os.chdir(sys.argv[1])
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        with open("../crl.log", "a") as f:
            f.write(self.path + "\n")
with socketserver.TCPServer(("127.0.0.1", 0), Quiet) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
' crl >crl.port &
  servers+=($!)
  port=$(wait_for_port crl.port "the CRL server")
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ltv.key -out ltv.csr \
    -subj "/O=Pdftool Tests/CN=Pdftool LTV Signer" 2>/dev/null
  printf 'keyUsage=critical,digitalSignature,nonRepudiation\ncrlDistributionPoints=URI:http://127.0.0.1:%s/ca.crl\n' \
    "$port" >ltv.ext
  openssl x509 -req -in ltv.csr -CA "$F/ca.crt" -CAkey "$F/ca.key" -CAcreateserial -days 30 -extfile ltv.ext \
    -out ltv.crt 2>/dev/null
  openssl pkcs12 -export -inkey ltv.key -in ltv.crt -certfile "$F/ca.crt" -passout pass:secret -out ltv.p12
  # Signed without validation information, which ltv adds later.
  "$tool" sign "$F/letters.pdf" signed.pdf --p12 ltv.p12 --p12-password secret --validation-info none
  check "ltv input has no DSS" "Certs=0 OCSPs=0 CRLs=0" "$($py "$peers" dss signed.pdf)"
  # The CRL not served yet: what could not be had is said, and that nothing was added
  # (status 1, no OUT).
  check "ltv without a CRL" 1 "$(status "$tool" ltv signed.pdf early.pdf)"
  check "ltv without a CRL warns" 1 "$(grep -c '^ltv: warning: .*CRL' status.err)"
  check "ltv without a CRL says nothing was added" 1 "$(grep -c '^ltv: signed.pdf: nothing added' status.err)"
  check "ltv without a CRL writes no OUT" "" "$(ls early.pdf* 2>/dev/null || true)"
  cp ca.crl crl/ca.crl
  : >crl.log
  check "ltv" 0 "$(status "$tool" ltv signed.pdf long.pdf)"
  check "ltv fetched the CRL" "/ca.crl" "$(head -1 crl.log 2>/dev/null)"
  check "ltv CRL in the DSS" yes "$($py "$peers" crl-in-dss long.pdf ca.crl)"
  check "ltv pdfsig" "1 valid 1 trusted" "$(pdfsig_summary long.pdf)"
  check "ltv qpdf check" 1 "$(qpdf_clean long.pdf)"
  check "ltv verify" "Signature1: valid signature \"Pdftool LTV Signer\"; the signature covers revision 1 of 2; only validation data and metadata were changed after it" "$("$tool" verify long.pdf --trust "$F/ca.crt")"
  # Signing embeds it by default for such a certificate.
  "$tool" sign "$F/letters.pdf" default.pdf --p12 ltv.p12 --p12-password secret
  check "ltv signing embeds the CRL" yes "$($py "$peers" crl-in-dss default.pdf ca.crl)"
  # A CRL in the user's cache under the CA's name but signed by another key (a re-keyed CA,
  # a planted file) is dropped and fetched again: signing and certifying still succeed and
  # embed the CRL the CA signed; openssl agrees about the two signatures.
  planted=$($py "$peers" plant-crl "$F/ca.crt" "http://127.0.0.1:$port/ca.crl")
  tail -c +36 "$planted" >planted.crl
  check "ltv planted CRL refused by openssl" 0 "$(openssl crl -inform DER -in planted.crl -noout -verify -CAfile "$F/ca.crt" 2>&1 | grep -c 'verify OK')"
  : >crl.log
  check "ltv planted cache, sign" 0 "$(status "$tool" sign "$F/letters.pdf" replanted.pdf --p12 ltv.p12 --p12-password secret)"
  check "ltv planted cache, fetched again" "/ca.crl" "$(head -1 crl.log 2>/dev/null)"
  check "ltv planted cache, the CA's CRL embedded" yes "$($py "$peers" crl-in-dss replanted.pdf ca.crl)"
  $py "$peers" plant-crl "$F/ca.crt" "http://127.0.0.1:$port/ca.crl" >/dev/null
  check "ltv planted cache, certify" 0 "$(status "$tool" certify "$F/letters.pdf" recertified.pdf --p12 ltv.p12 --p12-password secret)"
  check "ltv planted cache, certify embeds the CA's CRL" yes "$($py "$peers" crl-in-dss recertified.pdf ca.crl)"
  check "ltv planted cache, verify" 0 "$(status "$tool" verify recertified.pdf --trust "$F/ca.crt")"
  check "ltv of a missing file" 3 "$(status "$tool" ltv missing.pdf bad.pdf)"
}

case_verify() {
  "$tool" sign "$F/letters.pdf" one.pdf "${key[@]}"
  "$tool" certify "$F/report.pdf" certified.pdf "${key[@]}" --permissions forms
  "$tool" sign certified.pdf two.pdf "${key[@]}"
  # One line per signature in signing order, names as pdfsig gives them.
  "$tool" verify two.pdf --trust "$F/ca.crt" >lines.txt
  check "verify two signatures" "0" "$(status "$tool" verify two.pdf --trust "$F/ca.crt")"
  check "verify one line each" "$(pdfsig two.pdf 2>/dev/null | grep -c '^Signature #')" "$(wc -l <lines.txt)"
  check "verify field names" "$(pdfsig_field two.pdf 'Signature Field Name')" "$(cut -d: -f1 lines.txt | paste -sd, -)"
  check "verify kinds" "valid certification,valid signature" "$(cut -d' ' -f2-3 lines.txt | paste -sd, -)"
  check "verify pdfsig agrees" "2 valid" "$(pdfsig_summary two.pdf | cut -d' ' -f1-2)"
  # Without the trust anchor: not valid (status 1), the certificate not trusted.
  check "verify untrusted" 1 "$(status "$tool" verify one.pdf)"
  check "verify untrusted line" 1 "$(grep -c '^Signature1: [a-z]* signature "Pdftool Signer" (not-trusted: ' status.out)"
  # A changed byte in the signed range: pdfsig and verify both say invalid.
  $py - <<'EOF'
data = bytearray(open("one.pdf", "rb").read())
at = data.find(b"Letters to a reader")
data[at + 11] = ord("R")
open("changed.pdf", "wb").write(bytes(data))
EOF
  check "verify changed file" 1 "$(status "$tool" verify changed.pdf --trust "$F/ca.crt")"
  check "verify changed file line" 1 "$(grep -c '^Signature1: invalid signature' status.out)"
  check "verify changed file pdfsig" 0 "$(pdfsig changed.pdf 2>/dev/null | grep -c 'Signature is Valid')"
  check "verify trust from PKCS#12" 0 "$(status "$tool" verify one.pdf --trust "$F/nopass.p12")"
  check "verify unsigned file" 1 "$(status "$tool" verify "$F/letters.pdf")"
  check "verify unsigned file prints nothing" "" "$(cat status.out)"
  check "verify with a missing trust file" 3 "$(status "$tool" verify one.pdf --trust missing.pem)"
  # Page 1 replaced by a red page in an update after the signature: still a valid signature
  # of its revision, but not of the file; verify says so and exits 8, pdfsig says "Not total".
  $py "$samples/../native/c_api/tests/signaturevalidation/signature_attacks.py" attack page one.pdf red.pdf
  check "verify page replaced" 8 "$(status "$tool" verify red.pdf --trust "$F/ca.crt")"
  check "verify page replaced line" "Signature1: valid signature \"Pdftool Signer\"; the signature covers revision 1 of 2; the document was changed after it: the page tree was changed; page 1 was replaced" "$(cat status.out)"
  check "verify page replaced pdfsig" "1 Not total" \
    "$(pdfsig red.pdf 2>/dev/null | grep -c 'Not total document signed') $(pdfsig red.pdf 2>/dev/null | grep -o 'Not total' | head -1)"
  check "verify page replaced, latest only" 8 "$(status "$tool" verify red.pdf --trust "$F/ca.crt" --latest)"
  # Bytes after the last %%EOF: no revision holds them.
  { cat one.pdf; printf '9999 0 obj\n(appended)\nendobj\n'; } >tail.pdf
  check "verify appended bytes" 8 "$(status "$tool" verify tail.pdf --trust "$F/ca.crt")"
  check "verify appended bytes line" 1 "$(grep -c '; the signature covers revision 1 of 1; the file has data after it that no revision holds$' status.out)"
  check "verify appended bytes pdfsig" 1 "$(pdfsig tail.pdf 2>/dev/null | grep -c 'Not total document signed')"
}

case_pdfa_validate() {
  # Not conforming: fonts not embedded, as pdffonts says; no PDF/A claim, as pikepdf says.
  check "pdfa-validate plain" 1 "$(status "$tool" pdfa-validate "$F/letters.pdf")"
  check "pdfa-validate plain summary" 1 "$(grep -c 'letters.pdf: does not conform to PDF/A-2b' status.out)"
  check "pdfa-validate plain claim" none "$($py "$peers" pdfa "$F/letters.pdf")"
  check "pdfa-validate plain font not embedded, pdffonts" no \
    "$(pdffonts "$F/letters.pdf" | awk 'NR > 2 && $1 == "Helvetica" {print $(NF-4)}')"
  check "pdfa-validate plain font not embedded, finding" 1 "$(grep -c 'The font Helvetica must be embedded' status.out)"
  # Conforming: the converter's output, claiming what it is, every font embedded.
  "$tool" pdfa-convert "$F/letters.pdf" a.pdf 2>/dev/null >/dev/null
  check "pdfa-validate converted" 0 "$(status "$tool" pdfa-validate a.pdf)"
  claim=$($py "$peers" pdfa a.pdf)
  check "pdfa-validate converted summary" "a.pdf: conforms to PDF/A-${claim,,}" "$(cat status.out)"
  check "pdfa-validate converted fonts embedded" "" "$(pdffonts a.pdf | awk 'NR > 2 && $(NF-4) != "yes"')"
  check "pdfa-validate at a level" 0 "$(status "$tool" pdfa-validate a.pdf --level 2b)"
  check "pdfa-validate bad level" 2 "$(status "$tool" pdfa-validate a.pdf --level 9z)"
  check "pdfa-validate not a PDF" 4 "$(status "$tool" pdfa-validate "$F/photo.png")"
}

case_pdfa_convert() {
  check "pdfa-convert" 0 "$(status "$tool" pdfa-convert "$F/letters.pdf" a.pdf)"
  claim=$($py "$peers" pdfa a.pdf)
  check "pdfa-convert prints the level" "a.pdf: PDF/A-${claim,,}" "$(cat status.out)"
  check "pdfa-convert part 2" 2 "${claim:0:1}"
  # A summary by kind; every change with --verbose.
  check "pdfa-convert sums up the changes" 1 \
    "$(grep -c '^pdfa-convert: a.pdf: PDF/A-'"${claim,,}"' written: [0-9]* changes: .*converted fonts [0-9]' status.err)"
  check "pdfa-convert lists no single change" 0 "$(grep -c 'Embedded font' status.err || true)"
  check "pdfa-convert --verbose" 0 "$(status "$tool" pdfa-convert "$F/letters.pdf" v.pdf --verbose)"
  check "pdfa-convert --verbose lists the changes" 1 "$(grep -c '^pdfa-convert: changed: .*Embedded font' status.err)"
  # Pages done of the total on a terminal only; the summary either way.
  if command -v script >/dev/null; then
    script -qec "'$tool' pdfa-convert '$F/letters.pdf' tty.pdf" /dev/null >tty.txt
    check "pdfa-convert progress on a terminal" 1 "$(tr '\r' '\n' <tty.txt | grep -c 'pdfa-convert: page 1 of 2, [0-9]* s')"
  fi
  check "pdfa-convert no progress off a terminal" 0 "$(grep -c ' of 2' status.err || true)"
  check "pdfa-convert qpdf check" 1 "$(qpdf_clean a.pdf)"
  check "pdfa-convert fonts embedded" "" "$(pdffonts a.pdf | awk 'NR > 2 && $(NF-4) != "yes"')"
  check "pdfa-convert keeps the text" "$(pdftotext -raw "$F/letters.pdf" - | squeeze)" "$(pdftotext -raw a.pdf - | squeeze)"
  check "pdfa-convert validates" 0 "$(status "$tool" pdfa-validate a.pdf)"
  check "pdfa-convert 3b" 0 "$(status "$tool" pdfa-convert "$F/report.pdf" a3.pdf --level 3b)"
  check "pdfa-convert 3b part" 3 "$($py "$peers" pdfa a3.pdf | cut -c1)"
  check "pdfa-convert 3b qpdf check" 1 "$(qpdf_clean a3.pdf)"
  check "pdfa-convert not a PDF" 4 "$(status "$tool" pdfa-convert "$F/photo.png" bad.pdf)"
  check "pdfa-convert bad level" 2 "$(status "$tool" pdfa-convert "$F/letters.pdf" bad.pdf --level 1.7)"
  check "pdfa-convert failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
}

case_optimize() {
  "$tool" img2pdf photos.pdf "$F/photo.png" "$F/photo.jpg" >/dev/null
  "$tool" merge mixed.pdf "$F/report.pdf" photos.pdf >/dev/null
  for profile in web print archive minimal-size mrc; do
    check "optimize $profile" 0 "$(status "$tool" optimize mixed.pdf "o-$profile.pdf" --profile "$profile")"
    check "optimize $profile prints the sizes" 1 "$(grep -c "^mixed.pdf: [0-9]* bytes, o-$profile.pdf: $(stat -c %s "o-$profile.pdf") bytes$" status.out)"
    check "optimize $profile qpdf check" 1 "$(qpdf_clean "o-$profile.pdf")"
    check "optimize $profile pages" 5 "$(qpdf --show-npages "o-$profile.pdf")"
    check "optimize $profile text" "$(pdftotext -raw mixed.pdf - | squeeze)" "$(pdftotext -raw "o-$profile.pdf" - | squeeze)"
    # MRC pages are layers: more images than before.
    images=$(pdfimages -list "o-$profile.pdf" | awk 'NR > 2' | wc -l)
    check "optimize $profile images" yes "$([ "$profile" = mrc ] && [ "$images" -ge 2 ] || [ "$images" -eq 2 ] && echo yes)"
  done
  # Without --profile the content is Web's, and not that of Print (which keeps the images).
  "$tool" optimize mixed.pdf o-default.pdf >/dev/null
  check "optimize default is web" "$(canonical o-web.pdf)" "$(canonical o-default.pdf)"
  check "optimize default is not print" yes "$([ "$(canonical o-print.pdf)" != "$(canonical o-default.pdf)" ] && echo yes)"
  # The help says what Archive does: lossy JPEG 2000 for continuous-tone images.
  "$tool" optimize --help >optimize-help.txt
  check "optimize help: archive is lossy" 1 \
    "$(tr '\n' ' ' <optimize-help.txt | grep -c 'Archive .* lossy: .* JPEG 2000 at quality 83 of 100')"
  check "optimize help: archive not called lossless" 0 "$(grep -c 'archive (lossless)' optimize-help.txt)"
  check "optimize bad profile" 2 "$(status "$tool" optimize mixed.pdf bad.pdf --profile fast)"
  check "optimize not a PDF" 4 "$(status "$tool" optimize "$F/photo.png" bad.pdf)"
  check "optimize failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
}

case_render() {
  d=$F/drawing.pdf
  pdftoppm -r 72 -png -f 1 -l 2 "$d" peer72
  pdftoppm -r 100 -png -f 2 -l 2 -singlefile "$d" peer100-2
  pdftoppm -r 150 -png -f 1 -l 1 -singlefile "$d" peer150-1
  check "render png" 0 "$(status "$tool" render "$d" p2.png --page 2 --dpi 72)"
  check "render jpeg" 0 "$(status "$tool" render "$d" p2.jpg --page 2 --dpi 100)"
  check "render jpeg is a JPEG" 1 "$(file -b p2.jpg | grep -c '^JPEG image data')"
  check "render default page 1 at 150 dpi" 0 "$(status "$tool" render "$d" first.png)"
  check "render tiff all pages" 0 "$(status "$tool" render "$d" all.tif --pages all --dpi 72)"
  check "render tiff pages" 2 "$(tiffinfo all.tif 2>/dev/null | grep -c '^TIFF Directory')"
  check "render every page to png" 0 "$(status "$tool" render "$d" each.png --pages 1-2 --dpi 72)"
  # Each image against pdftoppm's of the same page at the same resolution; the fixture's
  # pages are far apart, so a wrong page or an empty one stays below the bound.
  $py "$peers" psnrs peer72-1.png,peer72-2.png p2.png,peer72-2.png p2.png,peer72-1.png p2.jpg,peer100-2.png \
    first.png,peer150-1.png all.tif,peer72-1.png,0 all.tif,peer72-2.png,1 each-1.png,peer72-1.png \
    each-2.png,peer72-2.png >psnr.txt
  {
    read -r pages; read -r png; read -r wrong; read -r jpeg; read -r first; read -r tiff1; read -r tiff2
    read -r each1; read -r each2
  } <psnr.txt
  below "render fixture pages differ" 20 "$pages"
  at_least "render png PSNR" 25 "$png"
  below "render png is page 2" 20 "$wrong"
  at_least "render jpeg PSNR" 25 "$jpeg"
  at_least "render default PSNR" 25 "$first"
  at_least "render tiff page 1 PSNR" 25 "$tiff1"
  at_least "render tiff page 2 PSNR" 25 "$tiff2"
  at_least "render each-1.png PSNR" 25 "$each1"
  at_least "render each-2.png PSNR" 25 "$each2"
  # Pages of fractional pixel sizes, one turned with an offset crop box: every pixel of the
  # edges is painted by the fill that covers the page, in every format.
  for dpi in 72 100; do
    "$tool" render "$F/bleed.pdf" "bleed-$dpi.png" --pages all --dpi $dpi >/dev/null
    "$tool" render "$F/bleed.pdf" "bleed-$dpi.jpg" --pages all --dpi $dpi >/dev/null
    "$tool" render "$F/bleed.pdf" "bleed-$dpi.tif" --pages all --dpi $dpi >/dev/null
    for n in 1 2; do
      check "render bleed page $n at $dpi dpi: png edges" 0 "$($py "$peers" edge-not-red "bleed-$dpi-$n.png" 0)"
      check "render bleed page $n at $dpi dpi: jpeg edges" 0 "$($py "$peers" edge-not-red "bleed-$dpi-$n.jpg" 40)"
      check "render bleed page $n at $dpi dpi: tiff edges" 0 \
        "$($py "$peers" edge-not-red "bleed-$dpi.tif" 0 $((n - 1)))"
    done
  done
  check "render bleed size" "854x329" "$($py -c 'import sys; from PIL import Image; print("%dx%d" % Image.open(sys.argv[1]).size)' bleed-100-1.png)"
  # Progress on a terminal only.
  if command -v script >/dev/null; then
    script -qec "'$tool' render '$d' tty.png --pages all --dpi 20" /dev/null >tty.txt
    check "render progress on a terminal" 1 "$(grep -c 'render: page 2 of 2' tty.txt)"
  fi
  "$tool" render "$d" quiet.png --pages all --dpi 20 2>quiet.err
  check "render no progress off a terminal" "" "$(cat quiet.err)"
  check "render format option" 0 "$(status "$tool" render "$d" page.out --format png --dpi 36)"
  check "render format option is PNG" 1 "$(file -b page.out | grep -c '^PNG image data')"
  check "render page past the end" 2 "$(status "$tool" render "$d" bad.png --page 3)"
  check "render unknown extension" 2 "$(status "$tool" render "$d" bad.bmp)"
  check "render tiff of a range" 2 "$(status "$tool" render "$d" bad.tif --pages 1-2)"
  check "render not a PDF" 4 "$(status "$tool" render "$F/photo.png" bad.png)"
  check "render failures write no OUT" "" "$(ls bad.* 2>/dev/null || true)"
}

case_img2pdf() {
  check "img2pdf" 0 "$(status "$tool" img2pdf images.pdf "$F/photo.png" "$F/photo.jpg")"
  check "img2pdf pages" "2 pages" "$(cat status.out)"
  check "img2pdf qpdf check" 1 "$(qpdf_clean images.pdf)"
  check "img2pdf pdfimages sizes" "96x64,120x80" \
    "$(pdfimages -list images.pdf | awk 'NR > 2 {print $4 "x" $5}' | paste -sd, -)"
  pdfimages -all images.pdf found
  # The JPEG goes in as it is (its APPn segments aside); the PNG's pixels stay.
  check "img2pdf JPEG bytes" same "$($py "$peers" jpeg-scan found-001.jpg "$F/photo.jpg")"
  check "img2pdf PNG pixels" same "$($py "$peers" same-pixels found-000.png "$F/photo.png")"
  check "img2pdf resolution" "300 150" "$(pdfimages -list images.pdf | awk 'NR > 2 {print $13}' | paste -sd' ' -)"
  check "img2pdf pdfa" 0 "$(status "$tool" img2pdf archive.pdf "$F/photo.png" --pdfa 2b)"
  check "img2pdf pdfa claim" 2B "$($py "$peers" pdfa archive.pdf)"
  check "img2pdf pdfa qpdf check" 1 "$(qpdf_clean archive.pdf)"
  check "img2pdf pdfa validates" 0 "$(status "$tool" pdfa-validate archive.pdf)"
  check "img2pdf of a PDF" 4 "$(status "$tool" img2pdf bad.pdf "$F/letters.pdf")"
  check "img2pdf of a missing image" 3 "$(status "$tool" img2pdf bad.pdf missing.png)"
  check "img2pdf without images" 2 "$(status "$tool" img2pdf bad.pdf)"
  check "img2pdf bad level" 2 "$(status "$tool" img2pdf bad.pdf "$F/photo.png" --pdfa 1.7)"
  check "img2pdf failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
  # An animated GIF gives its first frame; the others are named as left out.
  check "img2pdf animated GIF" 0 "$(status "$tool" img2pdf frames.pdf "$F/frames.gif" "$F/photo.png")"
  check "img2pdf animated GIF pages" "2 pages" "$(cat status.out)"
  check "img2pdf animated GIF frames" 12 "$(gifsicle --info "$F/frames.gif" | awk 'NR == 1 {print $3}')"
  check "img2pdf frames left out" \
    "img2pdf: warning: $F/frames.gif: only the first of its 12 frames is converted; 11 frames are left out" \
    "$(cat status.err)"
  check "img2pdf a still image says nothing" "" "$(status "$tool" img2pdf still.pdf "$F/photo.png" >/dev/null; cat status.err)"
}

case_obfuscate() {
  # E-bills are PDF/A: the link page converted first.
  "$tool" pdfa-convert "$F/linked.pdf" bill.pdf --level 3b >/dev/null 2>&1
  check "obfuscate input text" 1 "$(pdftotext bill.pdf - | grep -c 'Invoice 2024-117')"
  check "obfuscate" 0 "$(status "$tool" obfuscate bill.pdf hidden.pdf --remove-links)"
  check "obfuscate qpdf check" 1 "$(qpdf_clean hidden.pdf)"
  # The engine promises text that stays visible and extracts only as private-use characters.
  check "obfuscate pdftotext reads no text" private "$(pdftotext hidden.pdf - | $py "$peers" text-chars)"
  check "obfuscate no invoice number" 0 "$(pdftotext hidden.pdf - | grep -c '2024' || true)"
  pdftoppm -r 72 -png -singlefile bill.pdf seen-before
  pdftoppm -r 72 -png -singlefile hidden.pdf seen-after
  at_least "obfuscate looks the same" 40 "$($py "$peers" psnr seen-before.png seen-after.png)"
  check "obfuscate removes the URI" "1 0" "$($py "$peers" uri-actions bill.pdf) $($py "$peers" uri-actions hidden.pdf)"
  check "obfuscate stays PDF/A" "$($py "$peers" pdfa bill.pdf)" "$($py "$peers" pdfa hidden.pdf)"
  check "obfuscate keep text" 0 "$(status "$tool" obfuscate bill.pdf kept.pdf --keep-text)"
  check "obfuscate keep text reads" 1 "$(pdftotext kept.pdf - | grep -c 'Invoice 2024-117')"
  check "obfuscate keep text keeps the link" 1 "$($py "$peers" uri-actions kept.pdf)"
  check "obfuscate of a plain PDF" 6 "$(status "$tool" obfuscate "$F/letters.pdf" bad.pdf)"
  check "obfuscate unknown option" 2 "$(status "$tool" obfuscate bill.pdf bad.pdf --all)"
  check "obfuscate failures write no OUT" "" "$(ls bad.pdf* 2>/dev/null || true)"
}

# The mistakes a new user makes: each gives one line on stderr that names the file, URL or
# option concerned (the command's name once, no temporary file), the exit status of its
# kind that the help documents, and no OUT.
mistake() { # name, status, named text, command...
  local name=$1 want=$2 named=$3
  shift 3
  local got
  got=$(status "$@")
  check "$name: status" "$want" "$got"
  check "$name: one line on stderr" 1 "$(wc -l <status.err)"
  check "$name: names $named" 1 "$(grep -cF -- "$named" status.err)"
  check "$name: the command once" 0 "$(grep -cE '^([a-z0-9-]+): \1:' status.err || true)"
  check "$name: no temporary file named" 0 "$(grep -c '\.part[0-9]' status.err || true)"
  check "$name: no OUT" "" "$(ls out.* nofolder 2>/dev/null || true)"
}

case_mistakes() {
  $py "$tests/make_inputs.py" .
  printf 'just some text\n' >notes.pdf
  qpdf --encrypt user owner 256 -- letters.pdf locked.pdf
  # A port that nothing listens on: held bound without listening for the whole case, so
  # that no other process can take it (a connection is refused).
  $py -c '
import signal, socket, sys
signal.alarm(120)
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
signal.pause()
' >closed.port &
  servers+=($!)
  closed=$(wait_for_port closed.port "the holder of a closed port")
  url=http://127.0.0.1:$closed/tsa
  p12=(--p12 "$F/signer.p12")
  mistake "missing file" 3 "cannot open missing.pdf" "$tool" info missing.pdf
  mistake "missing file, verify" 3 "cannot open missing.pdf" "$tool" verify missing.pdf
  mistake "missing image" 3 "cannot open missing.png" "$tool" img2pdf out.pdf missing.png
  mistake "text file named .pdf" 4 "notes.pdf: not a readable PDF file" "$tool" text notes.pdf
  mistake "text file named .pdf, optimize" 4 "notes.pdf: not a readable PDF file" "$tool" optimize notes.pdf out.pdf
  mistake "text file named .pdf, sign" 4 "notes.pdf: not a readable PDF file" "$tool" sign notes.pdf out.pdf "${p12[@]}" --p12-password secret
  mistake "encrypted without --password" 5 "give it with --password" "$tool" info locked.pdf
  mistake "encrypted, wrong --password" 5 "the password given with --password is wrong" \
    "$tool" merge out.pdf locked.pdf --password nope
  mistake "key file without --p12-password" 5 "give it with --p12-password" "$tool" sign letters.pdf out.pdf "${p12[@]}"
  mistake "key file, wrong --p12-password" 5 "the password given with --p12-password is wrong" \
    "$tool" sign letters.pdf out.pdf "${p12[@]}" --p12-password nope
  mistake "output folder missing" 3 "cannot create nofolder/out.pdf" "$tool" optimize letters.pdf nofolder/out.pdf
  if [ "$(id -u)" != 0 ]; then
    mkdir locked-folder
    chmod 555 locked-folder
    mistake "read-only output folder" 3 "cannot create locked-folder/out.pdf" "$tool" optimize letters.pdf locked-folder/out.pdf
    chmod 755 locked-folder
  fi
  mistake "unreachable time-stamp server" 7 "timestamp: $url:" "$tool" timestamp letters.pdf out.pdf --tsa "$url"
  mistake "unreachable time-stamp server, sign" 7 "sign: $url:" \
    "$tool" sign letters.pdf out.pdf "${p12[@]}" --p12-password secret --tsa "$url"
  mistake "range past the end, merge" 2 "report.pdf: the range 2-9 is past the end" "$tool" merge out.pdf report.pdf:2-9
  mistake "page past the end, render" 2 "report.pdf: page 9 is past the end" "$tool" render report.pdf out.png --page 9
  mistake "range past the end, render" 2 "report.pdf: --pages 2-9 is past the end" \
    "$tool" render report.pdf out.png --pages 2-9
  mistake "page past the end, text" 2 "report.pdf: page 9 is past the end" "$tool" text report.pdf 9
  mistake "range past the end, text" 2 "report.pdf: the range 2-9 is past the end" "$tool" text report.pdf 2 9
  mistake "format against the extension" 2 "out.png names PNG, not the JPEG of --format" \
    "$tool" render report.pdf out.png --format jpeg
  mistake "obfuscate of a plain PDF" 6 "letters.pdf: not a PDF/A file" "$tool" obfuscate letters.pdf out.pdf
  "$tool" sign letters.pdf signed.pdf "${p12[@]}" --p12-password secret
  mistake "ltv with nothing to add" 1 "signed.pdf: nothing added" "$tool" ltv signed.pdf out.pdf
  # The library's own line about the missing file goes to the log the caller asks for.
  VRLX_LOG_OUTPUT=$work/vorlex.log "$tool" info missing.pdf 2>status.err || true
  check "the log has the library's line" 1 "$(grep -c 'Failed to open file "missing.pdf"\.' vorlex.log)"
  check "with a log, still one line on stderr" 1 "$(wc -l <status.err)"
  # The statuses are the ones the help documents.
  "$tool" --help >help.txt
  for code in 1 2 3 4 5 6 7 8; do
    check "help documents status $code" 1 "$(grep -c "^  $code  " help.txt)"
  done
}

# A disk a few KiB short of each output, and a full one: the file size limit of the run
# stands for them (no mount needed), SIGXFSZ ignored so that writes past it fail with EFBIG
# as they would with ENOSPC. Every writing job fails with status 3 naming OUT, and OUT is
# as it was (an old file kept, else none; no page file, no temporary file).
limited() { # KiB, command...
  local k=$1
  shift
  # Standard error through a pipe: its file would be limited too.
  { bash -c "trap '' XFSZ; ulimit -f $k; exec \"\$@\"" limited "$@" 2>&1 >&3 3>&- | cat >&2; } 3>&1
  return "${PIPESTATUS[0]}"
}
case_short_disk() {
  "$tool" img2pdf photos.pdf "$F/photo.png" "$F/photo.jpg" >/dev/null
  "$tool" merge mixed.pdf "$F/report.pdf" photos.pdf "$F/letters.pdf" >/dev/null
  "$tool" pdfa-convert "$F/linked.pdf" bill.pdf --level 3b >/dev/null 2>&1
  # name | OUT | the files the job writes | its words, OUT standing for OUT
  local jobs=(
    "render png|o.png|o.png|render mixed.pdf OUT --page 1 --dpi 150"
    "render jpeg|o.jpg|o.jpg|render mixed.pdf OUT --page 1 --dpi 150"
    "render tiff|o.tif|o.tif|render mixed.pdf OUT --pages all --dpi 72"
    "render pages|o.png|o-1.png o-2.png o-3.png o-4.png o-5.png|render mixed.pdf OUT --pages all --dpi 72"
    "optimize|o.pdf|o.pdf|optimize mixed.pdf OUT --profile print"
    "pdfa-convert|o.pdf|o.pdf|pdfa-convert mixed.pdf OUT"
    "sign|o.pdf|o.pdf|sign mixed.pdf OUT --p12 $F/signer.p12 --p12-password secret"
    "merge|o.pdf|o.pdf|merge OUT mixed.pdf mixed.pdf"
    "merge small|o.pdf|o.pdf|merge OUT $F/report.pdf $F/letters.pdf"
    "img2pdf|o.pdf|o.pdf|img2pdf OUT $F/photo.png $F/photo.jpg"
    "obfuscate|o.pdf|o.pdf|obfuscate bill.pdf OUT"
  )
  local job name out files words size k f room argv
  for job in "${jobs[@]}"; do
    IFS='|' read -r name out files words <<<"$job"
    read -r -a argv <<<"${words/OUT/$out}"
    rm -f o.* o-*
    check "$name with room" 0 "$(status "$tool" "${argv[@]}")"
    size=0
    for f in $files; do [ "$(stat -c %s "$f")" -gt "$size" ] && size=$(stat -c %s "$f"); done
    rm -f o.* o-*
    # A few KiB short of the largest file (half of a small one), then nothing at all.
    if [ "$size" -gt 8192 ]; then k=$(((size - 3000) / 1024)); else k=$((size / 2048)); fi
    for room in "$k" 0; do
      # An old OUT stays as it was (the page files of an earlier run too).
      for f in $files; do printf 'old\n' >"$f"; done
      check "$name, room for $room KiB: status" 3 "$(status limited "$room" "$tool" "${argv[@]}")"
      check "$name, room for $room KiB: one line naming OUT" "1 1" \
        "$(wc -l <status.err) $(grep -c "^${argv[0]}: o[-0-9]*\.[a-z]*: Failed to write" status.err)"
      check "$name, room for $room KiB: old files kept" "" \
        "$(for f in $files; do [ "$(cat "$f")" = old ] || echo "$f"; done)"
      check "$name, room for $room KiB: no temporary file" "" "$(ls ./*.part* 2>/dev/null || true)"
      rm -f o.* o-*
      # Without an old file there is none afterwards.
      status limited "$room" "$tool" "${argv[@]}" >/dev/null
      check "$name, room for $room KiB: no OUT" "" "$(ls o.* o-* ./*.part* 2>/dev/null || true)"
    done
  done
  # The text goes to standard output: a short file there is a failure too.
  "$tool" text mixed.pdf >whole.txt
  size=$(stat -c %s whole.txt)
  check "text, short standard output" 3 \
    "$(set +e; limited $((size / 2048)) "$tool" text mixed.pdf >short.txt 2>status.err; echo $?)"
  check "text, short standard output: said" 1 "$(grep -c '^text: cannot write the text to standard output' status.err)"
}

# A job ended by a signal removes its temporary files and ends by that signal.
signalled() { # signal, command...
  $py -c '
import glob, signal, subprocess, sys, time
sig = getattr(signal, "SIG" + sys.argv[1])
def defaults():
    # A shell starts background jobs with SIGINT ignored; the tool keeps what it is given.
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(s, signal.SIG_DFL)
p = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=defaults)
deadline = time.time() + 60
while not glob.glob("*.part*") and p.poll() is None and time.time() < deadline:
    time.sleep(0.005)
seen = bool(glob.glob("*.part*"))
p.send_signal(sig)
code = p.wait()
print("seen" if seen else "not seen", "ended by it" if -code == sig else "status %d" % code,
      " ".join(sorted(glob.glob("*.part*"))) or "none")
' "$@"
}
case_signals() {
  "$tool" merge big.pdf "$F/drawing.pdf" "$F/drawing.pdf" "$F/drawing.pdf" "$F/drawing.pdf" >/dev/null
  local sig code
  for sig in TERM INT HUP PIPE; do
    rm -f ./*.part* p-*.png
    check "SIG$sig: ended by it, no temporary file left" "seen ended by it none" \
      "$(signalled "$sig" "$tool" render big.pdf p.png --pages all --dpi 300)"
    check "SIG$sig: no page file of the run" "" "$(ls p-*.png 2>/dev/null || true)"
  done
  rm -f ./*.part*
  # 64 pages: an optimised build optimized the 8 of big.pdf before the watcher saw its
  # temporary file.
  "$tool" merge long.pdf big.pdf big.pdf big.pdf big.pdf big.pdf big.pdf big.pdf big.pdf >/dev/null
  check "SIGTERM during optimize" "seen ended by it none" \
    "$(signalled TERM "$tool" optimize long.pdf o.pdf --profile mrc)"
  # As a service manager ends a job that took too long: 64 pages at 600 DPI, which no
  # build renders within the 2 s (an optimised one did the 8 of big.pdf).
  set +e
  timeout -s TERM 2 "$tool" render long.pdf t.png --pages all --dpi 600 >/dev/null 2>&1
  code=$?
  set -e
  check "timeout -s TERM: ended" 124 "$code"
  check "timeout -s TERM: no temporary file left" "" "$(ls ./*.part* t-*.png 2>/dev/null || true)"
}

# What the messages say, of which file.
case_messages() {
  mkdir folder
  cp "$F/letters.pdf" same.pdf
  local before
  before=$(stat -c %s same.pdf)
  check "pdfa-convert into a folder" 3 "$(status "$tool" pdfa-convert "$F/letters.pdf" folder)"
  check "pdfa-convert into a folder: says so, nothing written" "1 0 0" \
    "$(grep -c '^pdfa-convert: cannot write folder: it is a folder' status.err) $(grep -c written status.err || true) $(wc -c <status.out)"
  check "optimize into folder/" 3 "$(status "$tool" optimize "$F/letters.pdf" folder/)"
  check "optimize into folder/: says so" 1 "$(grep -c '^optimize: cannot write folder/: it is a folder' status.err)"
  check "optimize into folder/: nothing in it" "" "$(ls -A folder)"
  check "optimize over its input" 0 "$(status "$tool" optimize same.pdf same.pdf)"
  check "optimize over its input: the sizes before and after" \
    "same.pdf: $before bytes, same.pdf: $(stat -c %s same.pdf) bytes" "$(cat status.out)"
  check "a folder as input" 3 "$(status "$tool" info folder)"
  check "a folder as input: says so" 1 "$(grep -c '^info: cannot open folder: Is a directory' status.err)"
  check "a folder as image" 3 "$(status "$tool" img2pdf out.pdf folder)"
  head -c $(($(stat -c %s "$F/photo.png") / 2)) "$F/photo.png" >trunc.png
  check "img2pdf of a cut image" 4 "$(status "$tool" img2pdf out.pdf "$F/photo.jpg" trunc.png)"
  check "img2pdf of a cut image: names it" 1 "$(grep -c '^img2pdf: trunc.png: ' status.err)"
  check "img2pdf of a cut image: no OUT" "" "$(ls out.pdf* 2>/dev/null || true)"
  # Profiles planted in the working folder change no output (CMYK fills go through the
  # CMYK profile, then the sRGB one).
  $py -c '
from reportlab.pdfgen import canvas
c = canvas.Canvas("cmyk.pdf", pagesize=(200, 100))
c.setFillColorCMYK(0.9, 0.1, 0.6, 0.05); c.rect(0, 0, 100, 100, stroke=0, fill=1)
c.setFillColorCMYK(0.1, 0.8, 0.2, 0.3); c.rect(100, 0, 100, 100, stroke=0, fill=1)
c.save()'
  # Web optimization turns a CMYK JPEG into an RGB one.
  $py -c '
from PIL import Image
im = Image.new("CMYK", (120, 80))
im.putdata([(x * 2, y * 3, (x + y) % 256, 30) for y in range(80) for x in range(120)])
im.save("cmyk.jpg", quality=95)'
  "$tool" img2pdf cmykimage.pdf cmyk.jpg >/dev/null
  "$tool" render cmyk.pdf clean.png --dpi 50 >/dev/null
  "$tool" optimize cmykimage.pdf clean.pdf --profile web >/dev/null
  mkdir planted
  head -c 4096 /dev/urandom >planted/USWebCoatedSWOP.icc
  cp /usr/share/color/icc/ghostscript/ps_rgb.icc "planted/sRGB Color Space Profile.icm" 2>/dev/null ||
    cp planted/USWebCoatedSWOP.icc "planted/sRGB Color Space Profile.icm"
  (cd planted && "$tool" render ../cmyk.pdf ../planted.png --dpi 50 >/dev/null &&
    "$tool" optimize ../cmykimage.pdf ../planted.pdf --profile web >/dev/null)
  check "a planted profile changes no render" same "$(cmp -s clean.png planted.png && echo same)"
  pdftoppm -r 30 -png -singlefile clean.pdf clean-optimized
  pdftoppm -r 30 -png -singlefile planted.pdf planted-optimized
  check "a planted profile changes no optimized image" same \
    "$(cmp -s clean-optimized.png planted-optimized.png && echo same)"
}

case_help() {
  "$tool" --help >help.txt
  check "help lists 14 commands" 14 "$(sed -n '/^Commands:/,/^$/p' help.txt | grep -c '^  [a-z]')"
  check "help gives the statuses" 9 "$(sed -n '/^Exit status:/,$p' help.txt | grep -c '^  [0-9]  ')"
  for c in info text merge sign certify timestamp ltv verify pdfa-validate pdfa-convert optimize render img2pdf obfuscate; do
    check "help lists $c" 1 "$(grep -c "^  $c " help.txt)"
    check "help of $c" "0 1 1" \
      "$(status "$tool" "$c" --help) $(grep -c "^usage: vorlex_pdftool $c " status.out) $(grep -c '^Exit status:' status.out)"
  done
  # The manual page: every command, the same exit statuses, no formatter warnings.
  man=$samples/pdftool/vorlex_pdftool.1
  for c in info text merge sign certify timestamp ltv verify pdfa-validate pdfa-convert optimize render img2pdf obfuscate; do
    check "man page has $c" 1 "$(grep -c "^\.BI \"${c//-/\\\\-} " "$man")"
  done
  check "man page statuses" "$(sed -n '/^Exit status:/,/^[^ ]/p' help.txt | grep -o '^  [0-9]' | tr -d ' ' | paste -sd, -)" \
    "$(sed -n '/^\.SH EXIT STATUS/,/^\.SH/p' "$man" | sed -n 's/^\.B \([0-9]\)$/\1/p' | paste -sd, -)"
  if command -v groff >/dev/null; then
    check "man page formats cleanly" "" "$(groff -man -Tutf8 -ww -z "$man" 2>&1)"
  fi
  check "no command" 2 "$(status "$tool")"
  check "unknown command" 2 "$(status "$tool" frobnicate)"
  check "version" 1 "$("$tool" --version | grep -c '^vorlex_pdftool (Vorlex SDK [0-9]')"
}

"case_${case//-/_}"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
