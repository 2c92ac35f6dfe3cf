#!/usr/bin/env python3
"""Writes the seed corpus of capi_document_fuzz into corpus/capi_document_fuzz/. Each seed
is one byte with the password's length, the password and a PDF: plain files with Info
and XMP metadata, files encrypted with RC4 and AES (pikepdf, run with /usr/bin/python3)
opened with the right, a wrong and no password, a linearized file (qpdf), XFA forms, a
portfolio, a file without pages, an incremental update, signature fields (unsigned,
signed with byte ranges that do and do not end a revision, a certification with DocMDP
and a document time-stamp) and damaged files. Run from this folder; the seeds are
committed beside it."""
import io
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "capi_document_fuzz")
sys.path.insert(0, os.path.join(HERE, "..", "rudadu"))

from seedpdf import pdf  # noqa: E402


def seed(password, data):
    password = password.encode("latin-1")
    return bytes([len(password)]) + password + data


def update(base, objects, root=b"1 0 R"):
    """An incremental update of base with the numbered objects (number, body)."""
    out = base
    prev = base.rfind(b"startxref")
    prev_offset = int(base[prev + 9:].split()[0])
    offsets = []
    for number, body in objects:
        offsets.append((number, len(out)))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n"
    for number, offset in offsets:
        out += b"%d 1\n%010d 00000 n \n" % (number, offset)
    size = max(n for n, _ in objects) + 1
    out += b"trailer\n<< /Size %d /Root %s /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, prev_offset, xref)
    return out


def signed(kind):
    """Catalog 1, pages 2, page 3 with widget 4 of field 4, signature dictionary 5, an
    unsigned field 6; the byte range covers the whole file but the contents."""
    contents_len = 64
    if kind == "timestamp":
        sig = b"<< /Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161 "
    else:
        sig = b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Signer) " \
              b"/M (D:20240102030405+01'00') /Reason (Testing) /Location (Here) /ContactInfo (me) "
    if kind == "certification":
        sig += b"/Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams " \
               b"<< /Type /TransformParams /P 2 /V /1.2 >> >>] "
    placeholder = b"/ByteRange [0000000000 0000000000 0000000000 0000000000] /Contents <" + b"0" * contents_len + b"> >>"
    catalog = b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] /SigFlags 3 >>"
    if kind == "certification":
        catalog += b" /Perms << /DocMDP 5 0 R >>"
    catalog += b" >>"
    objects = [
        catalog,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 6 0 R] /Rotate 90 >>",
        b"<< /FT /Sig /T (Signature1) /V 5 0 R /Type /Annot /Subtype /Widget /Rect [10 10 110 60] /P 3 0 R /F 4 >>",
        sig + placeholder,
        b"<< /FT /Sig /T (Empty) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>",
    ]
    data = pdf(objects)
    start = data.index(b"/Contents <") + len(b"/Contents ")
    end = start + contents_len + 2
    ranges = b"/ByteRange [%010d %010d %010d %010d]" % (0, start, end, len(data) - end)
    data = data.replace(b"/ByteRange [0000000000 0000000000 0000000000 0000000000]", ranges)
    return data


def main():
    import pikepdf
    from pikepdf import Array, Dictionary, Name, Pdf, String

    os.makedirs(OUT, exist_ok=True)
    seeds = {}

    def save(p, **kwargs):
        buf = io.BytesIO()
        p.save(buf, **kwargs)
        return buf.getvalue()

    def doc(n=1):
        p = Pdf.new()
        for _ in range(n):
            p.add_blank_page(page_size=(200, 200))
        return p

    p = doc(2)
    p.docinfo = p.make_indirect(Dictionary(Title=String("Title"), Author=String("Author"),
                                           CreationDate=String("D:20240131123456+01'30'"),
                                           ModDate=String("D:2025"), Producer=String("\u00e9t\u00e9")))
    info = save(p, fix_metadata_version=False)
    seeds["info"] = seed("", info)

    p = doc()
    with p.open_metadata(set_pikepdf_as_editor=False) as meta:
        meta["dc:title"] = "XMP title"
        meta["pdfaid:part"] = "2"
        meta["pdfaid:conformance"] = "B"
    seeds["pdfa"] = seed("", save(p, fix_metadata_version=False))

    for name, enc in (("rc4", pikepdf.Encryption(owner="owner", user="user", R=3, aes=False, metadata=False)),
                      ("aes128", pikepdf.Encryption(owner="owner", user="user", R=4, aes=True,
                                                    allow=pikepdf.Permissions(extract=False))),
                      ("aes256", pikepdf.Encryption(owner="owner", user="", R=6))):
        data = save(doc(), encryption=enc)
        seeds[name + "-user"] = seed("user", data)
        seeds[name + "-wrong"] = seed("wrong", data)
        seeds[name + "-owner"] = seed("owner", data)
        seeds[name + "-none"] = seed("", data)

    src = os.path.join(OUT, "..", "_info.pdf")
    with open(src, "wb") as f:
        f.write(info)
    lin = src + ".lin"
    subprocess.run(["qpdf", "--linearize", src, lin], check=True)
    with open(lin, "rb") as f:
        seeds["linearized"] = seed("", f.read())
    os.remove(src)
    os.remove(lin)

    p = doc()
    p.Root.AcroForm = p.make_indirect(Dictionary(Fields=Array([]), XFA=p.make_stream(b"<xdp/>")))
    p.Root.NeedsRendering = True
    seeds["xfa"] = seed("", save(p))

    p = doc()
    p.attachments["a.pdf"] = pikepdf.AttachedFileSpec(p, info, mime_type="application/pdf")
    p.Root.Collection = Dictionary(Type=Name.Collection, View=Name.D)
    seeds["portfolio"] = seed("", save(p))

    seeds["nopages"] = seed("", save(Pdf.new()))
    seeds["update"] = seed("", update(info, [(3, b"<< /Title (Updated) >>")]))

    for kind in ("approval", "certification", "timestamp"):
        data = signed(kind)
        seeds["sig-" + kind] = seed("", data)
        seeds["sig-" + kind + "-updated"] = seed("", update(data, [(7, b"<< /Updated true >>")]))
    data = signed("approval")
    seeds["sig-range-mid"] = seed("", data.replace(b"/ByteRange [0000000000", b"/ByteRange [0000000005", 1))
    seeds["sig-range-long"] = seed("", data + b"% trailing bytes after the end of file\n")

    seeds["notpdf"] = seed("", b"This is no PDF file.\n")
    seeds["truncated"] = seed("", info[: len(info) // 2])
    seeds["password-only"] = seed("abc", b"")

    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
