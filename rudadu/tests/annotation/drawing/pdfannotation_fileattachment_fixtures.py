"""File attachment fixtures for the file attachment tests, and their comparison.

make DIR writes, with PyMuPDF:
  attachments.pdf: two pages of 612 by 792; page 1 has file attachments made by
  add_file_annot with the icons PushPin (default colour), Graph (red), Paperclip (blue),
  Tag (green) and PushPin (red), each with its own file; page 2 one Tag. One more file
  sits in the document's EmbeddedFiles name tree only.
  annotonly.pdf: the same without the name-tree file (a copy of the pages keeps every file),
  written by pikepdf (PyMuPDF makes one document per process reliably).

entries ORIGINAL STORED compares the annotation dictionaries as pdfannotation_entries.py
does, the default icon name /PushPin counting as absent, references inside a file
spec compared by their presence (the copy renumbers them), and the page (/P)
left out (the stored pop-ups name theirs).
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

ATTACHED = [
    ("PushPin", None),
    ("Graph", (1, 0, 0)),
    ("Paperclip", (0, 0, 1)),
    ("Tag", (0, 0.6, 0)),
    ("PushPin", (1, 0, 0)),
]


def make(path):
    import fitz

    doc = fitz.open()
    page = doc.new_page(width=612, height=792)
    for i, (icon, colour) in enumerate(ATTACHED):
        annot = page.add_file_annot((100 + 60 * i, 100), ("payload %d\n" % i).encode(), "file%d.txt" % i,
                                    desc="File %d" % i, icon=icon)
        if colour is not None:
            annot.set_colors(stroke=colour)
            annot.update()
    second = doc.new_page(width=612, height=792)
    second.add_file_annot((100, 100), b"second page\n", "second.bin", icon="Tag")
    doc.embfile_add("tree", b"in the name tree\n", filename="tree.txt", desc="Tree file")
    doc.save(path)


def annot_only(source, path):
    import pikepdf

    with pikepdf.open(source) as pdf:
        del pdf.Root["/Names"]
        pdf.save(path)


def entries(original, stored):
    import pdfannotation_entries as pe

    def references(value):
        if isinstance(value, dict):
            return {k: references(v) for k, v in value.items()}
        if isinstance(value, list):
            return [references(v) for v in value]
        if isinstance(value, str) and re.fullmatch(r"\d+ \d+ R", value):
            return "reference"
        return value

    def without_default(annots):
        for a in annots:
            if a.get("/Subtype") == "/FileAttachment" and a.get("/Name") == "/PushPin":
                del a["/Name"]
            if "/FS" in a:
                a["/FS"] = references(a["/FS"])
            a.pop("/P", None)
        return annots

    loader = pe.load
    pe.load = lambda path: without_default(loader(path))
    sys.argv = [sys.argv[0], original, stored]
    pe.main()


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2] + "/attachments.pdf")
        annot_only(sys.argv[2] + "/attachments.pdf", sys.argv[2] + "/annotonly.pdf")
    elif sys.argv[1] == "entries":
        entries(sys.argv[2], sys.argv[3])
