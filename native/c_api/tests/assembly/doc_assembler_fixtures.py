#!/usr/bin/env python3
"""Writes the PDF files of the document-assembly tests into the folder given as the
argument: text pages drawn by reportlab (some rotated), forms whose fields share names,
PDF/A claims, PDF/A files with an output intent and gray and RGB fills (two under one
profile, one under a profile that differs from it only in its date), a PDF 2.0 file, a
file with metadata and an embedded file, and a tagged file with an outline. With
--fields FILE it prints the field names of a file instead; with --profiles FILE the
digests of the profiles of its output intent and of its pages' DefaultRGB spaces."""
import hashlib
import os
import struct
import sys

import pikepdf
from pikepdf import Dictionary, Name, Pdf, String
from reportlab.lib.pagesizes import A4, letter
from reportlab.pdfgen import canvas


def text_pages(path, label, count, size=letter):
    c = canvas.Canvas(path, pagesize=size)
    for i in range(count):
        c.setFont("Helvetica", 24)
        c.drawString(72, size[1] - 100, "%s page %d" % (label, i + 1))
        c.rect(72, 72, 100 + 20 * i, 50, fill=1)
        c.showPage()
    c.save()


def rotate(path, rotations):
    with Pdf.open(path, allow_overwriting_input=True) as pdf:
        for index, degrees in rotations.items():
            pdf.pages[index].obj.Rotate = degrees
        pdf.save(path)


def form(path, label, names):
    c = canvas.Canvas(path, pagesize=letter)
    c.setFont("Helvetica", 14)
    c.drawString(72, 720, "%s form" % label)
    for i, name in enumerate(names):
        c.acroForm.textfield(name=name, value="%s %s" % (label, name), x=72, y=600 - 60 * i, width=200,
                             height=30, forceBorder=True)
    c.showPage()
    c.save()


def claim(path, part, level, version):
    with Pdf.open(path, allow_overwriting_input=True) as pdf:
        with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
            meta["pdfaid:part"] = part
            meta["pdfaid:conformance"] = level
        pdf.save(path, min_version=version, force_version=version, fix_metadata_version=False)


def srgb_profile(created=(2000, 6, 1, 12, 0, 0)):
    """Little CMS's sRGB profile (through Pillow) with the given creation date. Little CMS
    stamps the clock into the header, to the second, and an output tells its inputs' output
    intents apart by their profiles' bytes: files made a second apart would otherwise carry
    different profiles. The header holds no profile digest that the date would break."""
    from PIL import ImageCms
    data = bytearray(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    data[24:36] = struct.pack(">6H", *created)
    return bytes(data)


def with_intent(path, label, gray, profile):
    """Gray and RGB fills and text under an sRGB output intent, claiming PDF/A-2b."""
    c = canvas.Canvas(path, pagesize=letter)
    for i in range(2):
        c.setFillGray(gray)
        c.rect(72, 400, 300, 200, fill=1)
        c.setFillColorRGB(0.2, 0.6, 0.3)
        c.rect(72, 150, 200 + 40 * i, 100, fill=1)
        c.setFillGray(0.1)
        c.setFont("Helvetica", 24)
        c.drawString(72, 700, "%s page %d" % (label, i + 1))
        c.showPage()
    c.save()
    with Pdf.open(path, allow_overwriting_input=True) as pdf:
        icc = pdf.make_stream(profile, N=3)
        pdf.Root.OutputIntents = [Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1,
                                             OutputConditionIdentifier=String("sRGB"), DestOutputProfile=icc)]
        pdf.save(path)
    claim(path, "2", "B", "1.7")


def field_names(path):
    """Prints the fully qualified names of the terminal fields of a file, one a line."""
    def walk(field, prefix, depth):
        name = prefix
        if "/T" in field:
            name = (prefix + "." if prefix else "") + str(field.T)
        kids = field.get("/Kids")
        if kids is not None and depth < 32 and any("/T" in k for k in kids):
            for kid in kids:
                walk(kid, name, depth + 1)
        else:
            print(name)
    with Pdf.open(path) as pdf:
        form = pdf.Root.get("/AcroForm")
        for field in (form.get("/Fields", []) if form is not None else []):
            walk(field, "", 0)


def profiles(path):
    """Prints "intent DIGEST" for the first output intent's profile, then a line per page:
    the digest of the profile of its DefaultRGB ICCBased space, or "-" without one."""
    def digest(stream):
        return hashlib.sha256(stream.read_bytes()).hexdigest()[:16]
    with Pdf.open(path) as pdf:
        intents = pdf.Root.get("/OutputIntents")
        print("intent", digest(intents[0].DestOutputProfile) if intents else "-")
        for page in pdf.pages:
            spaces = page.obj.get("/Resources", Dictionary()).get("/ColorSpace", Dictionary())
            space = spaces.get("/DefaultRGB")
            print(digest(space[1]) if isinstance(space, pikepdf.Array) and space[0] == Name.ICCBased else "-")


def main():
    if sys.argv[1] == "--fields":
        field_names(sys.argv[2])
        return
    if sys.argv[1] == "--profiles":
        profiles(sys.argv[2])
        return
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)

    text_pages(p("a.pdf"), "Alpha", 3)
    rotate(p("a.pdf"), {1: 90})
    text_pages(p("b.pdf"), "Bravo", 2, A4)
    rotate(p("b.pdf"), {0: 180})

    form(p("form1.pdf"), "First", ["name", "city"])
    form(p("form2.pdf"), "Second", ["name", "zip"])

    text_pages(p("pdfa2b.pdf"), "Archive", 2)
    claim(p("pdfa2b.pdf"), "2", "B", "1.7")
    text_pages(p("pdfa2a.pdf"), "Accessible", 1)
    claim(p("pdfa2a.pdf"), "2", "A", "1.7")

    srgb = srgb_profile()
    with_intent(p("intent1.pdf"), "Gray", 0.5, srgb)
    with_intent(p("intent2.pdf"), "Light", 0.8, srgb)
    # The same colours as the first, under a profile that differs only in its date.
    with_intent(p("intent3.pdf"), "Gray", 0.5, srgb_profile((2000, 6, 1, 12, 0, 1)))

    text_pages(p("pdf20.pdf"), "Two", 1)
    with Pdf.open(p("pdf20.pdf"), allow_overwriting_input=True) as pdf:
        pdf.save(p("pdf20.pdf"), force_version="2.0")

    text_pages(p("info.pdf"), "Info", 2)
    with Pdf.open(p("info.pdf"), allow_overwriting_input=True) as pdf:
        pdf.docinfo = pdf.make_indirect(Dictionary(Title=String("Info title"), Author=String("Info author")))
        pdf.attachments["note.txt"] = pikepdf.AttachedFileSpec(pdf, b"an attached note\n", mime_type="text/plain")
        pdf.Root.PageMode = Name.UseOutlines
        with pdf.open_outline() as outline:
            outline.root.append(pikepdf.OutlineItem("Second page", 1))
        pdf.save(p("info.pdf"))


if __name__ == "__main__":
    main()
