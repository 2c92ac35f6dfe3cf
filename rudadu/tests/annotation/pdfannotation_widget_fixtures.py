"""Widget fixtures for the widget tests, made with reportlab's acroForm and pikepdf.

form.pdf: check boxes (one checked) and a radio group of three (the second selected),
as reportlab writes them. nostate.pdf: the same with every AS removed, so that a reader
has to take the states from the field values.
"""
import sys

import pikepdf
from reportlab.lib.colors import blue, white
from reportlab.pdfgen import canvas


def form(path):
    c = canvas.Canvas(path, pagesize=(612, 792))
    f = c.acroForm
    f.checkbox(name="agree", x=50, y=700, size=20, checked=True, buttonStyle="check",
               borderColor=blue, fillColor=white)
    f.checkbox(name="spam", x=50, y=650, size=20, checked=False, buttonStyle="cross")
    for i, value in enumerate(["red", "green", "blue"]):
        f.radio(name="colour", value=value, selected=(value == "green"), x=100 + 40 * i, y=600,
                size=20, buttonStyle="circle")
    f.textfield(name="name", value="Ann", x=50, y=500, width=200, height=20)
    c.showPage()
    c.save()


def nostate(src, path):
    pdf = pikepdf.open(src)
    for page in pdf.pages:
        for annot in page.get("/Annots", []):
            if "/AS" in annot:
                del annot["/AS"]
    pdf.save(path)




def expected_states(path):
    """Per button widget, by name and left edge: the state PyMuPDF's field value stands for."""
    import fitz
    doc = fitz.open(path)
    lines = []
    for w in doc[0].widgets():
        if w.field_type not in (fitz.PDF_WIDGET_TYPE_CHECKBOX, fitz.PDF_WIDGET_TYPE_RADIOBUTTON):
            continue
        value = w.field_value
        on = [s for s in w.button_states()["normal"] if s != "Off"]
        lines.append("%s@%d:%s" % (w.field_name, round(w.rect.x0), value if value in on else "Off"))
    print("\n".join(sorted(lines)))


def qpdf_states(path):
    """Per button widget, by name and left edge: the AS qpdf --json lists."""
    import json
    import subprocess
    data = json.loads(subprocess.run(["qpdf", "--json", path], capture_output=True, check=True).stdout)
    objects = {}
    for part in data["qpdf"]:
        objects.update(part)
    lines = []
    for field in data["acroform"]["fields"]:
        if field["fieldtype"] != "/Btn":
            continue
        annotation = field["annotation"]
        rect = objects["obj:" + annotation["object"]]["value"]["/Rect"]
        lines.append("%s@%d:%s" % (field["fullname"], round(rect[0]), annotation["appearancestate"].lstrip("/")))
    print("\n".join(sorted(lines)))

if __name__ == "__main__":
    if sys.argv[1] == "expected":
        expected_states(sys.argv[2])
    elif sys.argv[1] == "qpdf":
        qpdf_states(sys.argv[2])
    else:
        out = sys.argv[1]
        form(out + "/form.pdf")
        nostate(out + "/form.pdf", out + "/nostate.pdf")
