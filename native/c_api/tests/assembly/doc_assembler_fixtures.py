#!/usr/bin/env python3
"""Writes the PDF files of the document-assembly tests into the folder given as the
argument: text pages drawn by reportlab (some rotated), forms whose fields share names,
PDF/A claims, a PDF 2.0 file, a file with metadata and an embedded file, and a tagged
file with an outline. With --fields FILE it prints the field names of a file instead."""
import os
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


def main():
    if sys.argv[1] == "--fields":
        field_names(sys.argv[2])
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
