#!/usr/bin/env python3
"""Writes the PDF files of the document tests into the folder given as the argument:
plain and metadata-carrying files, files encrypted with several permission sets, a
linearized copy (qpdf), XFA forms, a portfolio, PDF/A claims and damaged files."""
import os
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream, String

PERMISSIONS = {
    # name: pikepdf.Permissions keyword arguments (pikepdf's defaults otherwise)
    "all": dict(modify_assembly=True),
    "print": dict(modify_other=False, extract=False, modify_annotation=False, modify_form=False,
                  accessibility=False, modify_assembly=False, print_highres=False),
    "noprint": dict(print_lowres=False, print_highres=False),
    "nocopy": dict(extract=False),
    "forms": dict(modify_other=False, extract=False, modify_annotation=False, modify_assembly=False),
    "none": dict(print_lowres=False, print_highres=False, modify_other=False, extract=False,
                 modify_annotation=False, modify_form=False, accessibility=False, modify_assembly=False),
}


def pages(pdf, n, rotate=0):
    for i in range(n):
        page = pdf.add_blank_page(page_size=(612, 792))
        page.obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 720 Td (Page %d) Tj ET" % (i + 1))
        if rotate:
            page.obj.Rotate = rotate
    return pdf


def with_info(pdf):
    pdf.docinfo = pdf.make_indirect(Dictionary(
        Title=String("A document title"),
        Author=String("Jane Q. Author"),
        Subject=String("Testing the document properties"),
        Keywords=String("alpha, beta, gamma"),
        Creator=String("fixture writer"),
        Producer=String("fixture producer 1.0"),
        CreationDate=String("D:20240131123456+01'30'"),
        ModDate=String("D:20250615080910-05'00'"),
    ))
    return pdf


def save(pdf, folder, name, **kwargs):
    pdf.save(os.path.join(folder, name), **kwargs)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    save(with_info(pages(Pdf.new(), 3)), folder, "info.pdf", fix_metadata_version=False)

    # Metadata in XMP only: the Info dictionary is left out.
    pdf = pages(Pdf.new(), 1)
    with pdf.open_metadata(set_pikepdf_as_editor=False, update_docinfo=False) as meta:
        meta["dc:title"] = "Title from XMP"
        meta["dc:creator"] = ["XMP Author"]
        meta["dc:description"] = "Subject from XMP"
        meta["pdf:Keywords"] = "xmp, keywords"
        meta["xmp:CreatorTool"] = "XMP creator tool"
        meta["pdf:Producer"] = "XMP producer"
        meta["xmp:CreateDate"] = "2023-03-04T05:06:07+02:00"
    if "/Info" in pdf.trailer:
        del pdf.trailer["/Info"]
    save(pdf, folder, "xmp.pdf", fix_metadata_version=False)

    # Neither Info nor XMP.
    pdf = pages(Pdf.new(), 1)
    save(pdf, folder, "bare.pdf")

    # A date entry that is no date.
    pdf = pages(Pdf.new(), 1)
    pdf.docinfo = pdf.make_indirect(Dictionary(CreationDate=String("yesterday")))
    save(pdf, folder, "baddate.pdf", fix_metadata_version=False)

    for name, kwargs in PERMISSIONS.items():
        pdf = pages(Pdf.new(), 2)
        enc = pikepdf.Encryption(owner="owner", user="user", R=4, aes=True,
                                 allow=pikepdf.Permissions(**kwargs))
        save(pdf, folder, "enc_%s.pdf" % name, encryption=enc)
    # Opens without a password; only the owner's rights are restricted.
    pdf = pages(Pdf.new(), 1)
    save(pdf, folder, "enc_openuser.pdf",
         encryption=pikepdf.Encryption(owner="owner", user="", R=6,
                                       allow=pikepdf.Permissions(extract=False, modify_other=False)))
    pdf = pages(Pdf.new(), 1)
    save(pdf, folder, "enc_aes256.pdf", encryption=pikepdf.Encryption(owner="o256", user="u256", R=6))

    subprocess.run(["qpdf", "--linearize", os.path.join(folder, "info.pdf"),
                    os.path.join(folder, "linearized.pdf")], check=True)

    # XFA forms.
    for name, xfa, needs in (("xfa_dynamic.pdf", "stream", True), ("xfa_static.pdf", "array", None),
                             ("xfa_false.pdf", "stream", False), ("xfa_name.pdf", "name", True),
                             ("xfa_dict.pdf", "dict", None)):
        pdf = pages(Pdf.new(), 1)
        packet = pdf.make_stream(b'<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"></xdp:xdp>')
        if xfa == "stream":
            value = packet
        elif xfa == "array":
            value = Array([String("xdp:xdp"), packet])
        elif xfa == "name":
            value = Name("/Something")
        else:
            value = Dictionary(A=1)
        pdf.Root.AcroForm = pdf.make_indirect(Dictionary(Fields=Array([]), XFA=value))
        if needs is not None:
            pdf.Root.NeedsRendering = needs
        save(pdf, folder, name)

    # A portfolio: its own page is only the cover.
    pdf = pages(Pdf.new(), 1)
    inner = pages(Pdf.new(), 2)
    inner_path = os.path.join(folder, "portfolio_inner.pdf")
    inner.save(inner_path)
    with open(inner_path, "rb") as f:
        spec = pikepdf.AttachedFileSpec(pdf, f.read(), mime_type="application/pdf")
    pdf.attachments["inner.pdf"] = spec
    pdf.Root.Collection = Dictionary(Type=Name.Collection, View=Name.D)
    save(pdf, folder, "portfolio.pdf")

    # Conformance claims.
    for name, part, level in (("pdfa1b.pdf", "1", "B"), ("pdfa2u.pdf", "2", "U"), ("pdfa3a.pdf", "3", "A")):
        pdf = pages(Pdf.new(), 1)
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["pdfaid:part"] = part
            meta["pdfaid:conformance"] = level
        save(pdf, folder, name, min_version="1.7" if part != "1" else "1.4", fix_metadata_version=False)
    for version in ("1.3", "1.5", "2.0"):
        pdf = pages(Pdf.new(), 1)
        save(pdf, folder, "version%s.pdf" % version.replace(".", ""), min_version=version,
             force_version=version)

    # No pages at all.
    pdf = Pdf.new()
    save(pdf, folder, "nopages.pdf")

    with open(os.path.join(folder, "notpdf.pdf"), "wb") as f:
        f.write(b"This is plain text and no PDF file at all.\n" * 20)
    with open(os.path.join(folder, "empty.pdf"), "wb") as f:
        pass
    with open(os.path.join(folder, "info.pdf"), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "truncated.pdf"), "wb") as f:
        f.write(data[:len(data) // 3])


if __name__ == "__main__":
    main()
