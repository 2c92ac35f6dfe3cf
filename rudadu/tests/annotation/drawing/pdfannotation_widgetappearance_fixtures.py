"""Form fixtures for the widget appearance tests, made with reportlab's acroForm and
filled by pdftk.

form.pdf: one page with a text field, a password field, a comb field, a multiline field,
a combo box, a list box, a check box and a radio group (reportlab), empty.
filled.pdf: form.pdf with every field given a value by pdftk fill_form (need_appearances,
so "NeedAppearances" is true and every reader must draw the fields anew); the combo box's
value, which pdftk writes as an array, is made a string again (pikepdf), as qpdf draws
only string values.

Usage: pdfannotation_widgetappearance_fixtures.py FOLDER
"""
import os
import subprocess
import sys

import pikepdf

from reportlab.lib.colors import black, white, Color
from reportlab.pdfgen import canvas

OPTIONS = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"]

# name, value set by pdftk
VALUES = [
    ("name", "Jane Quincy Doe"),
    ("street", "221B Baker Street"),
    ("total", "1,234.50 EUR"),
    ("small", "tiny text"),
    ("secret", "hunter2"),
    ("code", "AB12CD"),
    ("notes", "First line of notes\nsecond line here"),
    ("city", "Charlie"),
    ("pick", "Delta"),
    ("agree", "Yes"),
    ("size", "Large"),
]


def make_form(path):
    c = canvas.Canvas(path, pagesize=(612, 792))
    form = c.acroForm
    light = Color(0.9, 0.9, 1)
    form.textfield(name="name", x=60, y=700, width=300, height=24, fontName="Helvetica", fontSize=12,
                   borderColor=black, fillColor=light, textColor=black, borderWidth=1, forceBorder=True)
    form.textfield(name="street", x=380, y=700, width=200, height=30, fontName="Times-Roman", fontSize=14,
                   borderColor=black, fillColor=white, textColor=black, borderWidth=1)
    form.textfield(name="total", x=380, y=650, width=150, height=20, fontName="Helvetica", fontSize=9,
                   borderColor=black, fillColor=white, textColor=black, borderWidth=1)
    form.textfield(name="small", x=380, y=600, width=120, height=14, fontName="Helvetica", fontSize=8,
                   borderColor=black, fillColor=white, textColor=black, borderWidth=1)
    form.textfield(name="secret", x=60, y=650, width=200, height=24, fontName="Helvetica", fontSize=12,
                   fieldFlags="password", borderColor=black, fillColor=white, textColor=black, borderWidth=1)
    form.textfield(name="code", x=60, y=600, width=180, height=24, fontName="Courier", fontSize=12,
                   fieldFlags="comb", maxlen=6, borderColor=black, fillColor=white, textColor=black, borderWidth=1)
    form.textfield(name="notes", x=60, y=500, width=300, height=70, fontName="Helvetica", fontSize=10,
                   fieldFlags="multiline", borderColor=black, fillColor=white, textColor=black, borderWidth=1)
    form.choice(name="city", value="Alpha", options=OPTIONS, x=60, y=440, width=200, height=24,
                fontName="Helvetica", fontSize=12, fieldFlags="combo", borderColor=black, fillColor=white,
                textColor=black, borderWidth=1)
    form.listbox(name="pick", value="Alpha", options=OPTIONS, x=60, y=300, width=200, height=110,
                 fontName="Helvetica", fontSize=12, borderColor=black, fillColor=white, textColor=black,
                 borderWidth=1)
    form.checkbox(name="agree", x=60, y=250, size=20, checked=False, buttonStyle="check", borderColor=black,
                  fillColor=white, textColor=black)
    for i, value in enumerate(["Small", "Large"]):
        form.radio(name="size", value=value, selected=False, x=60 + 40 * i, y=200, size=20,
                   buttonStyle="circle", borderColor=black, fillColor=white, textColor=black)
    c.showPage()
    c.save()


def fdf(values):
    def escape(s):
        return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)").replace("\n", "\\r")
    body = "".join("<< /T (%s) /V %s >>\n" % (name, ("/" + value) if name in ("agree", "size")
                                               else "(" + escape(value) + ")") for name, value in values)
    return ("%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [\n" + body + "] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"
            "%%EOF\n").encode("latin-1")


def main():
    folder = sys.argv[1]
    form = os.path.join(folder, "form.pdf")
    make_form(form)
    data = os.path.join(folder, "values.fdf")
    with open(data, "wb") as f:
        f.write(fdf(VALUES))
    pdftk = os.path.join(folder, "pdftk.pdf")
    subprocess.run(["pdftk", form, "fill_form", data, "output", pdftk, "need_appearances"], check=True)
    with pikepdf.open(pdftk) as pdf:
        for field in pdf.Root.AcroForm.Fields:
            if field.get("/T") == "city":
                field.V = pikepdf.String("Charlie")
        pdf.save(os.path.join(folder, "filled.pdf"))


if __name__ == "__main__":
    main()
