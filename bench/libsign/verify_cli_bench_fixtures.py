#!/usr/bin/python3
"""Inputs of verify_cli_bench: verify_cli_bench_fixtures.py OUTDIR. Makes the test keys and
NSS database (as native/c_api/tests/sign/pdfsign_fixtures.py does: a CA and a signer without
OCSP or CRL addresses, so that neither verifier goes online), 20 small documents of one
page (about 18 KB) each signed once in an incremental update by openssl cms as small-N.pdf,
and documents of about 20 and 100 MB (pages with large uncompressed images) signed once by
pdfsig as large-20.pdf and large-100.pdf."""
import os
import re
import subprocess
import sys

import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "native", "c_api", "tests", "sign"))
import pdfsign_fixtures  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import signer_bench_fixtures  # noqa: E402


def small(out, path, n):
    """A one-page document with an invisible signature field signed by openssl cms, the
    signature dictionary, widget, page and catalog written again in one update."""
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    page.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (Small signed document %d) Tj ET" % n)
    page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica)))
    pdf.save(path + ".in", object_stream_mode=pikepdf.ObjectStreamMode.disable)
    data = open(path + ".in", "rb").read()
    with pikepdf.open(path + ".in") as doc:
        size = int(doc.trailer.Size)
        root, page_num = doc.Root.objgen[0], doc.pages[0].obj.objgen[0]
        pages = doc.Root.Pages.objgen[0]
        page_text = doc.pages[0].obj.unparse(resolved=True)
    os.remove(path + ".in")
    sig, widget = size, size + 1
    room = 8192
    objects = {
        sig: b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 ********** "
             b"********** **********] /M (D:20260101000000Z) /Contents <" + b"0" * (2 * room) + b"> >>",
        widget: b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /V %d 0 R /Rect [0 0 0 0] /F 132"
                b" /P %d 0 R >>" % (sig, page_num),
        page_num: page_text[:-2] + b" /Annots [%d 0 R] >>" % widget,
        root: b"<< /Type /Catalog /Pages %d 0 R /AcroForm << /Fields [%d 0 R] /SigFlags 3 >> >>" % (pages, widget),
    }
    body = bytearray(data)
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(body)
        body += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n" + b"".join(b"%d 1\n%010d 00000 n \n" % (k, v) for k, v in sorted(offsets.items()))
    body += b"trailer\n<< /Size %d /Root %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size + 2, root, int(re.findall(rb"startxref\s+(\d+)", data)[-1]), xref)
    at = body.rfind(b"/ByteRange [0 **********")
    start = body.index(b"/Contents <", at) + len(b"/Contents ")
    end = body.index(b">", start) + 1
    ranges = b"%010d %010d %010d" % (start, end, len(body) - end)
    body[at + 14:at + 14 + len(ranges)] = ranges
    cms = subprocess.run(["openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", "sha256", "-signer",
                          os.path.join(out, "signer.crt"), "-inkey", os.path.join(out, "signer.key")],
                         input=bytes(body[:start] + body[end:]), check=True, capture_output=True).stdout
    hexed = cms.hex().encode()
    assert len(hexed) <= 2 * room
    body[start + 1:start + 1 + len(hexed)] = hexed
    open(path, "wb").write(bytes(body))


def sign(out, source, target):
    subprocess.run(["pdfsig", "-add-signature", "-nssdir", "sql:" + os.path.join(out, "nss"), "-nick", "signer",
                    "-new-signature-field-name", "Signature1", source, target], check=True, capture_output=True)
    os.remove(source)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda n: os.path.join(out, n)
    if not os.path.exists(p("signer.p12")):
        pdfsign_fixtures.make_keys(out)
    for n in range(20):
        small(out, p("small-%d.pdf" % n), n)
    for megabytes in (20, 100):
        signer_bench_fixtures.big(p("large-%d-in.pdf" % megabytes), megabytes)
        sign(out, p("large-%d-in.pdf" % megabytes), p("large-%d.pdf" % megabytes))


if __name__ == "__main__":
    main()
