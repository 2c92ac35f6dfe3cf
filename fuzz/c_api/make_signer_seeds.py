#!/usr/bin/python3
"""Seeds of signer_fuzz: make_signer_seeds.py OUTDIR. Each seed is one flags byte (see
signer_fuzz.cpp) and a small document: plain, with a form, with a signed field (and the
append-only bit, or without it), with a prepared field, not a PDF at all."""
import io
import os
import sys

import pikepdf


def document(form=None, sigflags=None, signed=False, prepared=False):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0].obj
    if form:
        fields = []
        for name in form:
            field = pikepdf.Dictionary(FT=pikepdf.Name.Sig, Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget,
                                       T=name, Rect=[10, 10, 60, 30], P=page, F=4)
            if signed or prepared:
                contents = b"\0" * 64 if prepared else b"\x30\x03\x02\x01\x01" + b"\0" * 59
                field.V = pdf.make_indirect(pikepdf.Dictionary(
                    Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"),
                    SubFilter=pikepdf.Name("/adbe.pkcs7.detached"), ByteRange=[0, 10, 140, 10],
                    Contents=pikepdf.String(contents)))
            fields.append(pdf.make_indirect(field))
        page.Annots = pikepdf.Array(fields)
        acro = pikepdf.Dictionary(Fields=fields)
        if sigflags is not None:
            acro.SigFlags = sigflags
        pdf.Root.AcroForm = pdf.make_indirect(acro)
    out = io.BytesIO()
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.disable)
    return out.getvalue()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "plain-cades": (0, document()),
        "plain-field-named": (10, document()),
        "form-pkcs7-named": (12, document(form=["Fuzz", "Other"])),
        "form-removal-all": (1, document(form=["A"])),
        "signed-sigflags3": (0, document(form=["S"], sigflags=3, signed=True)),
        "signed-no-sigflags": (4, document(form=["S"], signed=True)),
        "prepared": (0, document(form=["P"], sigflags=3, prepared=True)),
        "notpdf": (0, b"%PDF-1.4\nnot really\n"),
    }
    for name, (flags, data) in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([flags]) + data)


if __name__ == "__main__":
    main()
