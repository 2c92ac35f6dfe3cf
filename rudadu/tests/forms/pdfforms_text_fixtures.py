"""Text field fixtures for the terminal and text field tests.

form.pdf: two pages of text fields made with reportlab's acroForm: a plain one with a
value, one with a maximum length, a multiline one, a comb one and one on page 2; pikepdf
then gives "city" the quadding 1 and "notes" the quadding 2, and sets NeedAppearances.
filled.pdf: form.pdf with values set by pdftk fill_form from a generated FDF.
tree.pdf: a hand-made tree (pikepdf) of inherited entries: a non-terminal "addr" with FT
Tx, Ff Multiline, DA, Q 2 and MaxLen 10 above a merged kid "street" that inherits all of
them and a merged kid "zip" with its own DA, Q 0 and MaxLen 5; a field "vstream" whose V
is a stream holding UTF-16BE text; the AcroForm's DA names another font and it has no DR.

Usage: pdfforms_text_fixtures.py FOLDER
"""
import os
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

from reportlab.pdfgen import canvas

# name, page, value made with, maxlen, flags
FIELDS = [
    ("name", 1, "Jane Doe", 0, ""),
    ("code", 1, "", 8, "comb"),
    ("notes", 1, "first line", 0, "multiline"),
    ("short", 1, "abc", 5, ""),
    ("city", 2, "Bern", 0, ""),
]

# What pdftk fills in.
FILLED = {
    "name": "Filled Name",
    "code": "AB12",
    "notes": "Two\nlines",
    "short": "xyz",
    "city": "Zuerich",
}


def make_form(path):
    c = canvas.Canvas(path, pagesize=(612, 792))
    for page in (1, 2):
        y = 700
        for name, on, value, maxlen, flags in FIELDS:
            if on != page:
                continue
            kwargs = dict(name=name, value=value, x=72, y=y, width=300, height=24,
                          borderStyle="inset", forceBorder=True)
            if maxlen:
                kwargs["maxlen"] = maxlen
            if flags:
                kwargs["fieldFlags"] = flags
            c.acroForm.textfield(**kwargs)
            y -= 60
        c.showPage()
    c.save()
    with pikepdf.open(path, allow_overwriting_input=True) as pdf:
        form = pdf.Root.AcroForm
        for f in form.Fields:
            if str(f.get("/T", "")) == "city":
                f.Q = 1
            if str(f.get("/T", "")) == "notes":
                f.Q = 2
        form.NeedAppearances = True
        pdf.save(path)


def fdf_text(text):
    data = b"\xfe\xff" + text.encode("utf-16-be")
    return "<" + data.hex() + ">"


def fill(form, out, folder):
    fdf = os.path.join(folder, "values.fdf")
    body = "".join("<< /T (%s) /V %s >>\n" % (k, fdf_text(v)) for k, v in FILLED.items())
    with open(fdf, "wb") as f:
        f.write(b"%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [\n" + body.encode("latin-1") +
                b"] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")
    subprocess.run(["pdftk", form, "fill_form", fdf, "output", out], check=True)


def make_tree(path):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj

    def widget(rect, **entries):
        d = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array(rect), P=page, F=4)
        for k, v in entries.items():
            d[Name("/" + k)] = v
        return pdf.make_indirect(d)

    addr = pdf.make_indirect(Dictionary(T=String("addr"), FT=Name.Tx, Ff=4096,
                                        DA=String("/Cour 9 Tf 0 0 1 rg"), Q=2, MaxLen=10))
    street = widget([72, 700, 372, 724], T=String("street"), V=String("Main St 1"), Parent=addr)
    zipc = widget([72, 650, 172, 674], T=String("zip"), V=String("3000"), Parent=addr,
                  DA=String("/Helv 11 Tf 0 g"), Q=0, MaxLen=5)
    addr.Kids = Array([street, zipc])

    stream = pikepdf.Stream(pdf, b"\xfe\xff" + "Gr\u00fc\u00dfe \u263a".encode("utf-16-be"))
    vstream = widget([72, 600, 372, 624], T=String("vstream"), FT=Name.Tx, V=pdf.make_indirect(stream))

    page.Annots = Array([street, zipc, vstream])
    pdf.Root.AcroForm = pdf.make_indirect(Dictionary(Fields=Array([addr, vstream]),
                                                     DA=String("/TiRo 12 Tf 0 g")))
    pdf.save(path)


def main():
    folder = sys.argv[1]
    form = os.path.join(folder, "form.pdf")
    make_form(form)
    fill(form, os.path.join(folder, "filled.pdf"), folder)
    make_tree(os.path.join(folder, "tree.pdf"))


if __name__ == "__main__":
    main()
