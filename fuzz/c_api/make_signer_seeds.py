#!/usr/bin/python3
"""Seeds of signer_fuzz: make_signer_seeds.py OUTDIR. Each seed is one flags byte (see
signer_fuzz.cpp) and a small document: plain, with a form, with a signed field (and the
append-only bit, or without it), with a prepared field, with a loop in its field tree, in object streams, with a table entry
that points at another object, not a PDF at all. The seed signed-broken-trailer is kept as the
fuzzer found it: a signed document whose trailer is cut short, opened by repair and updated."""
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


def kids_loop():
    """A field tree whose Kids lead back to the root, and an inherited FT with a signed value."""
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    root = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Sig, T="Loop"))
    child = pdf.make_indirect(pikepdf.Dictionary(T="Kid", Parent=root, Kids=[root]))
    root.Kids = [child]
    signed = pdf.make_indirect(pikepdf.Dictionary(T="Inherited", Parent=root, V=pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Sig, ByteRange=[0, 1, 2, 3], Contents=pikepdf.String(b"\0" * 8)))))
    root.Kids.append(signed)
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=[root]))
    out = io.BytesIO()
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.disable)
    return out.getvalue()


def object_streams():
    """The plain document with its objects in object streams and a cross-reference stream."""
    pdf = pikepdf.open(io.BytesIO(document()))
    out = io.BytesIO()
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.generate, min_version="1.5")
    return out.getvalue()


def misplaced():
    """The plain document whose table gives its page the catalog's offset."""
    data = document()
    with pikepdf.open(io.BytesIO(data)) as pdf:
        page = pdf.pages[0].obj.objgen[0]
        root = pdf.Root.objgen[0]
    table = data.rindex(b"\nxref\n") + 1
    lines = data[table:].split(b"\n")
    first = int(lines[1].split()[0])
    rows = lines[2:]
    rows[page - first] = rows[root - first]
    return data[:table] + b"\n".join(lines[:2] + rows)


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
        "kids-loop": (0, kids_loop()),
        "plain-objstm": (0, object_streams()),
        "plain-misplaced": (0, misplaced()),
    }
    for name, (flags, data) in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([flags]) + data)


if __name__ == "__main__":
    main()
