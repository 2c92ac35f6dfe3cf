#!/usr/bin/env python3
"""Writes the files of capi_open_bench into the folder given as the first argument:
files/doc0000.pdf to doc0999.pdf (1 to 8 pages with text, Info entries and, for every
other file, an XMP packet; every tenth encrypted with an empty user password, every
tenth linearized, every fifth with two signature fields), and big.pdf, a file of about
100 MB in two revisions (an image-heavy first revision and a small update)."""
import os
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, String


def small(i, path):
    pdf = Pdf.new()
    for k in range(1 + i % 8):
        page = pdf.add_blank_page(page_size=(612, 792))
        page.obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 720 Td (File %d page %d) Tj ET" % (i, k + 1))
    pdf.docinfo = pdf.make_indirect(Dictionary(
        Title=String("Document %d" % i), Author=String("Author %d" % (i % 17)), Subject=String("Subject"),
        Keywords=String("k%d" % i), Creator=String("capi_open_bench"), Producer=String("pikepdf"),
        CreationDate=String("D:2024010203040%d+01'00'" % (i % 10)), ModDate=String("D:20250607080910Z")))
    if i % 2:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["dc:title"] = "Document %d" % i
    if i % 5 == 0:
        fields = []
        for name in ("Sig%d" % i, "Other"):
            widget = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Sig,
                                                  T=String(name), Rect=Array([10, 10, 110, 60]),
                                                  P=pdf.pages[0].obj))
            fields.append(widget)
        pdf.pages[0].obj.Annots = Array(fields)
        pdf.Root.AcroForm = pdf.make_indirect(Dictionary(Fields=Array(fields)))
    kwargs = {"fix_metadata_version": False}
    if i % 10 == 3:
        kwargs["encryption"] = pikepdf.Encryption(owner="owner", user="", R=4)
    if i % 10 == 7:
        kwargs["linearize"] = True
    pdf.save(path, **kwargs)


def big(path):
    pdf = Pdf.new()
    state = 12345
    for k in range(50):
        data = bytearray(2 * 1024 * 1024)
        for j in range(0, len(data), 4096):
            state = (state * 1103515245 + 12345) & 0xFFFFFFFF
            data[j:j + 4] = state.to_bytes(4, "little")
        image = pdf.make_stream(bytes(data), Type=Name.XObject, Subtype=Name.Image, Width=1024, Height=683,
                                ColorSpace=Name.DeviceRGB, BitsPerComponent=8)
        page = pdf.add_blank_page(page_size=(612, 792))
        page.obj.Resources = Dictionary(XObject=Dictionary(Im0=image))
        page.obj.Contents = pdf.make_stream(b"q 500 0 0 333 50 400 cm /Im0 Do Q")
    pdf.save(path, compress_streams=False, object_stream_mode=pikepdf.ObjectStreamMode.disable)
    # A small update after it, so that the file has a second revision.
    with Pdf.open(path) as done:
        size = int(done.trailer.Size)
        root = done.Root.objgen
    with open(path, "rb") as f:
        data = f.read()
    prev = int(data[data.rfind(b"startxref") + 9:].split()[0])
    offset = len(data)
    update = b"%d 0 obj\n<< /Title (updated) >>\nendobj\n" % size
    xref = offset + len(update)
    update += b"xref\n%d 1\n%010d 00000 n \n" % (size, offset)
    update += b"trailer\n<< /Size %d /Root %d %d R /Info %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size + 1, root[0], root[1], size, prev, xref)
    with open(path, "ab") as f:
        f.write(update)


def main():
    folder = sys.argv[1]
    files = os.path.join(folder, "files")
    os.makedirs(files, exist_ok=True)
    for i in range(1000):
        small(i, os.path.join(files, "doc%04d.pdf" % i))
    big(os.path.join(folder, "big.pdf"))


if __name__ == "__main__":
    main()
