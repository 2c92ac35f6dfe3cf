"""Button fixtures for the button appearance tests: reportlab makes the form, PyMuPDF
(mupdf) turns its check boxes and radio buttons on and off, pikepdf takes the states away.

buttons.pdf: one page with four check boxes (agree and terms on, news and spam off) and two
radio groups, colour (red, green, blue; green on) and size (small, large; none on), each
button 20 by 20 with a solid black border of width 1, made by reportlab's acroForm.
set.pdf: the same after PyMuPDF set agree off, news on, colour to blue and size to small
(every other button of a group turned off), saved with mupdf's own appearances.
stripped.pdf: set.pdf without any "AS", so that a reader takes the states from the field
values; a value PyMuPDF wrote as a string is made the name it stands for, and the "FT" and
"Ff" PyMuPDF wrote into radio kids are taken out again (the group holds them).
states.json: one entry per widget of set.pdf: its object number, field name, the state
that turns it on, the field value PyMuPDF reports, and its rectangle in page space.
"""
import json
import os
import sys

import fitz
import pikepdf
from reportlab.lib.colors import black, white
from reportlab.pdfgen import canvas

WANT = {"agree": False, "news": True, "terms": True, "spam": False, "colour": "blue", "size": "small"}


def form(path):
    c = canvas.Canvas(path, pagesize=(612, 792))
    f = c.acroForm
    style = dict(size=20, borderStyle="solid", borderWidth=1, borderColor=black, fillColor=white, textColor=black)
    for i, (name, checked) in enumerate([("agree", True), ("news", False), ("terms", True), ("spam", False)]):
        f.checkbox(name=name, tooltip=name, x=72, y=700 - 40 * i, buttonStyle="check", checked=checked, **style)
    for j, value in enumerate(["red", "green", "blue"]):
        f.radio(name="colour", tooltip="colour", value=value, selected=value == "green", x=300 + 40 * j, y=700,
                buttonStyle="circle", **style)
    for j, value in enumerate(["small", "large"]):
        f.radio(name="size", tooltip="size", value=value, selected=False, x=300 + 40 * j, y=640,
                buttonStyle="circle", **style)
    c.showPage()
    c.save()


def on_state(widget):
    return [s for s in widget.button_states()["normal"] if s != "Off"][0]


# PyMuPDF 1.21 loses track of widgets it has let go of; they are kept until the end.
keep = []


def widgets(page):
    for xref in [a[0] for a in page.annot_xrefs()]:
        widget = page.load_widget(xref)
        keep.append(widget)
        yield widget


def set_states(source, target):
    document = fitz.open(source)
    page = document[0]
    # The radio buttons turned off go first: turning one off clears its group's value.
    radios = []
    for widget in widgets(page):
        want = WANT[widget.field_name]
        if widget.field_type == fitz.PDF_WIDGET_TYPE_CHECKBOX:
            widget.field_value = want
            widget.update()
        elif widget.field_type == fitz.PDF_WIDGET_TYPE_RADIOBUTTON:
            radios.append((on_state(widget) == want, widget))
    for on, widget in sorted(radios, key=lambda entry: entry[0]):
        widget.field_value = on
        widget.update()
    document.save(target)
    document = fitz.open(target)
    page = document[0]
    height = page.rect.height
    states = []
    for widget in widgets(page):
        r = widget.rect
        states.append({"obj": widget.xref, "name": widget.field_name, "on": on_state(widget),
                       "value": widget.field_value, "rect": [r.x0, height - r.y1, r.x1, height - r.y0]})
    return states


def strip(source, target):
    pdf = pikepdf.open(source)
    for annot in pdf.pages[0].Annots:
        if "/AS" in annot:
            del annot.AS
        # PyMuPDF writes FT and an Ff of 0 into the kids of a radio group, which would
        # make each kid a check box of its own; the group's entries are the field's.
        if "/Parent" in annot:
            for key in ("/FT", "/Ff"):
                if key in annot:
                    del annot[key]
        for node in (annot, annot.get("/Parent")):
            if node is not None and isinstance(node.get("/V"), pikepdf.String):
                node.V = pikepdf.Name("/" + str(node.V))
    pdf.save(target)


def main(folder):
    form(folder + "/buttons.pdf")
    states = set_states(folder + "/buttons.pdf", folder + "/set.pdf")
    strip(folder + "/set.pdf", folder + "/stripped.pdf")
    with open(folder + "/states.json", "w") as out:
        json.dump(states, out)
    sys.stdout.flush()
    # PyMuPDF 1.21 may crash while it tears its objects down; the files are complete.
    os._exit(0)


if __name__ == "__main__":
    main(sys.argv[1])
