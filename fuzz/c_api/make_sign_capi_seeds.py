#!/usr/bin/python3
"""Seeds of sign_capi_fuzz: make_sign_capi_seeds.py OUTDIR. Each seed is one flags byte
(see sign_capi_fuzz.cpp), the length of an appearance description in two bytes (lowest
first), the description (XML or JSON) and a small document: plain, with an empty
signature field, with a signed field, with the append-only bit, not a PDF at all."""
import io
import os
import sys

import pikepdf

XML = b'<content size="200pt 60pt"><text font-size="9">Signed by [signature:reason]</text></content>'
JSON = b'{"size": "200pt 60pt", "content": [{"font-size": "9", "text": ["Signed\\n", {"font-size": "7", "text": "[signature:location]"}]}]}'


def document(field=None, signed=False, sigflags=None):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0].obj
    if field:
        sig = pikepdf.Dictionary(FT=pikepdf.Name.Sig, Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                                 T=field, Rect=[10, 10, 60, 30], P=page, F=4)
        if signed:
            sig.V = pdf.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"),
                SubFilter=pikepdf.Name("/adbe.pkcs7.detached"), ByteRange=[0, 10, 140, 10],
                Contents=pikepdf.String(b"\x30\x03\x02\x01\x01" + b"\0" * 59)))
        sig = pdf.make_indirect(sig)
        page.Annots = pikepdf.Array([sig])
        acro = pikepdf.Dictionary(Fields=[sig])
        if sigflags is not None:
            acro.SigFlags = sigflags
        pdf.Root.AcroForm = pdf.make_indirect(acro)
    out = io.BytesIO()
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.disable)
    return out.getvalue()


def seed(flags, description, body):
    return bytes([flags, len(description) & 0xFF, len(description) >> 8]) + description + body


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "plain-xml": seed(0x00, XML, document()),
        "plain-json-appearance": seed(0x03, JSON, document()),
        "field-named-pkcs7": seed(0x30, XML, document("Fuzz")),
        "signed-removal-all": seed(0x0C, JSON[:40], document("Peer", signed=True, sigflags=3)),
        "signed-validation-latest": seed(0x44, b"", document("Peer", signed=True, sigflags=3)),
        "bad-description": seed(0x02, b"<content size='x'", document()),
        "notpdf": seed(0x01, JSON, b"%PDF-1.4\nnot really\n"),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
