"""Form fixtures of the cross-peer tests, made at test time.

reportlab.pdf: reportlab's acroForm, two pages: text fields (plain, multiline, comb with
MaxLen 6, password), check boxes (one checked), a radio group of three (the second
chosen) with a fourth button on page 2, a multi-select list box and a combo box.
filled.pdf: reportlab.pdf filled by pdftk fill_form from a generated FDF (UTF-16 texts,
the check boxes flipped, another radio button, other choices).
fitz.pdf: PyMuPDF widgets: text (right-aligned), comb text, check box, radio pair, combo
box and list box (this PyMuPDF cannot add push buttons).
tree.pdf: a hand-made tree (pikepdf): non-terminal fields inheriting FT, Ff, DA, Q and
MaxLen to their kids; merged widgets; a text field with widgets on two pages; a kid
without P that page 2 lists (the P repair takes it); a UTF-16 name; a check box with an
export text in Opt (state 0, which pdftk reads as the text); a radio group with Opt; a list box whose Opt holds [export display]
pairs with V and I; a combo box; a push button; the form's own DA, Q and DR.
faulty.pdf: what the tree must skip or cut: a second top-level field of a taken name, a
kid of a taken name, names with a period, an empty T, a T that is a name, a field whose
only widget has no page, a signature field, a field without FT, a field listing its
ancestor among its Kids, and widgets whose Parent entries loop; beside them fields that
load (the test knows which).
repairs.pdf: values that disagree with states and options: a check box whose V names no
state, a radio group whose V names an unchosen button, a list box with two choices but no
MultiSelect, a list box whose V names no option, a combo box whose V is a name.

Usage: pdfforms_peers_fixtures.py FOLDER
"""
import os
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String
from reportlab.lib.colors import black, white
from reportlab.pdfgen import canvas

OPTIONS = ["Alpha", "Bravo", "Charlie", "Delta"]


def reportlab_form(path):
    c = canvas.Canvas(path, pagesize=(612, 792))
    f = c.acroForm
    f.textfield(name="name", value="Ann", x=50, y=700, width=200, height=20, borderColor=black, fillColor=white)
    f.textfield(name="notes", value="one", x=50, y=600, width=200, height=60, fieldFlags="multiline")
    f.textfield(name="code", value="AB", x=300, y=700, width=120, height=20, fieldFlags="comb", maxlen=6)
    f.textfield(name="secret", x=300, y=650, width=120, height=20, fieldFlags="password")
    f.checkbox(name="agree", x=50, y=550, size=20, checked=True)
    f.checkbox(name="spam", x=100, y=550, size=20, checked=False)
    for i, value in enumerate(["red", "green", "blue"]):
        f.radio(name="colour", value=value, selected=(value == "green"), x=50 + 40 * i, y=500, size=20)
    f.listbox(name="pick", value=["Alpha", "Charlie"], options=OPTIONS, x=50, y=380, width=120, height=80,
              fieldFlags="multiSelect")
    f.choice(name="city", value="Bravo", options=OPTIONS, x=300, y=400, width=120, height=20)
    c.showPage()
    f.textfield(name="later", value="page two", x=50, y=700, width=200, height=20)
    f.radio(name="colour", value="black", selected=False, x=50, y=650, size=20)
    c.showPage()
    c.save()


def fdf_text(text):
    """A PDF string of the text: UTF-16BE with its byte-order mark, each byte escaped."""
    data = b"\xfe\xff" + text.encode("utf-16-be")
    return "(" + "".join("\\%03o" % b for b in data) + ")"


FILLED = [
    ("name", fdf_text("Zoë Ångström")),
    ("notes", fdf_text("first line\rsecond")),
    ("code", "(XY12)"),
    ("agree", "/Off"),
    ("spam", "/Yes"),
    ("colour", "/blue"),
    ("pick", "[(Bravo) (Delta)]"),
    ("city", "(Delta)"),
    ("later", fdf_text("€ 12")),
]


def pdftk_filled(src, path, folder):
    fdf = os.path.join(folder, "fill.fdf")
    fields = "".join("<< /T (%s) /V %s >>\n" % (name, value) for name, value in FILLED)
    with open(fdf, "wb") as out:
        out.write(("%%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [\n%s] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%%%EOF\n"
                   % fields).encode("latin-1"))
    subprocess.run(["pdftk", src, "fill_form", fdf, "output", path], check=True)


def fitz_form(path):
    import fitz

    doc = fitz.open()
    page = doc.new_page(width=612, height=792)

    def add(kind, name, rect, **entries):
        w = fitz.Widget()
        w.field_type = kind
        w.field_name = name
        w.rect = fitz.Rect(*rect)
        for key, value in entries.items():
            setattr(w, key, value)
        page.add_widget(w)

    add(fitz.PDF_WIDGET_TYPE_TEXT, "fitz_text", (50, 50, 250, 70), field_value="right", text_align=2)
    add(fitz.PDF_WIDGET_TYPE_TEXT, "fitz_comb", (50, 80, 250, 100), field_value="1234", text_maxlen=8,
        field_flags=fitz.PDF_TX_FIELD_IS_COMB)
    add(fitz.PDF_WIDGET_TYPE_CHECKBOX, "fitz_check", (50, 110, 70, 130), field_value=True)
    add(fitz.PDF_WIDGET_TYPE_RADIOBUTTON, "fitz_radio_a", (50, 140, 70, 160), field_value=True)
    add(fitz.PDF_WIDGET_TYPE_COMBOBOX, "fitz_combo", (50, 170, 250, 190), choice_values=["one", "two", "three"],
        field_value="two")
    add(fitz.PDF_WIDGET_TYPE_LISTBOX, "fitz_list", (50, 200, 250, 260), choice_values=["x", "y", "z"],
        field_value="z")
    doc.save(path)


def states(pdf, *names):
    """A normal appearance dictionary of a small form per state name."""
    n = Dictionary()
    for name in names:
        n[Name("/" + name)] = pdf.make_stream(b"0 0 10 10 re f", Type=Name.XObject, Subtype=Name.Form,
                                              BBox=[0, 0, 10, 10])
    return Dictionary(N=n)


class Builder:
    """A document with pages; fields and widgets added as indirect dictionaries."""

    def __init__(self, pages):
        self.pdf = pikepdf.new()
        for _ in range(pages):
            self.pdf.add_blank_page(page_size=(612, 792))
        self.fields = Array()
        helv = self.pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                                 Encoding=Name.WinAnsiEncoding))
        self.form = self.pdf.make_indirect(Dictionary(Fields=self.fields, DA=String("/Helv 10 Tf 0 g"), Q=0,
                                                      DR=Dictionary(Font=Dictionary(Helv=helv))))
        self.pdf.Root.AcroForm = self.form

    def page(self, n):
        return self.pdf.pages[n - 1].obj

    def annot(self, page, d, p=True):
        """An indirect widget dictionary listed in the page's Annots; P set unless told not to."""
        d.Type = Name.Annot
        d.Subtype = Name.Widget
        if "/Rect" not in d:
            d.Rect = [10, 10, 110, 30]
        if p:
            d.P = self.page(page)
        o = self.pdf.make_indirect(d)
        pg = self.page(page)
        if "/Annots" not in pg:
            pg.Annots = Array()
        pg.Annots.append(o)
        return o

    def node(self, parent=None, **entries):
        """An indirect field dictionary, a top-level field unless a parent is given."""
        o = self.pdf.make_indirect(Dictionary(**entries))
        self.attach(o, parent)
        return o

    def attach(self, o, parent):
        if parent is None:
            self.fields.append(o)
        else:
            if "/Kids" not in parent:
                parent.Kids = Array()
            parent.Kids.append(o)
            o.Parent = parent
        return o

    def merged(self, page, parent=None, p=True, **entries):
        """A field merged with its widget."""
        return self.attach(self.annot(page, Dictionary(**entries), p), parent)

    def widget(self, page, field, p=True, **entries):
        """A widget kid (no T) of a field."""
        w = self.annot(page, Dictionary(**entries), p)
        if "/Kids" not in field:
            field.Kids = Array()
        field.Kids.append(w)
        w.Parent = field
        return w

    def save(self, path):
        self.pdf.save(path)


def tree(path):
    b = Builder(2)
    pdf = b.pdf
    # person: FT Tx and DA inherited by its kids; name merged, address a sub-form with Q 1,
    # MaxLen 40 and Multiline for its kids.
    person = b.node(T=String("person"), FT=Name.Tx, DA=String("/Helv 12 Tf 0 0 1 rg"))
    b.merged(1, person, T=String("name"), V=String("Jane"), Rect=[10, 700, 210, 720])
    address = b.node(person, T=String("address"), Q=1, MaxLen=40, Ff=4096)
    b.merged(1, address, T=String("street"), V=String("Main Street 1"), Rect=[10, 670, 210, 690])
    b.merged(1, address, T=String("city"), V=String("Springfield"), Q=2, Rect=[10, 640, 210, 660])
    # A text field with one widget on each page; the second widget lacks P (the repair
    # finds it in page 2's Annots).
    shared = b.node(T=String("shared"), FT=Name.Tx, V=String("on both pages"))
    b.widget(1, shared, Rect=[10, 600, 210, 620])
    b.widget(2, shared, p=False, Rect=[10, 600, 210, 620])
    # A UTF-16 partial name; the form's Q 0 and DA reach it.
    b.merged(1, T=String("Straße ✓"), FT=Name.Tx, V=String("über ✓"), Rect=[10, 560, 210, 580])
    # Top-level comb text with its own MaxLen.
    b.merged(2, T=String("pin"), FT=Name.Tx, Ff=16777216, MaxLen=4, V=String("12"), Rect=[10, 500, 110, 520])
    # A check box with an export text; a radio group with Opt; both under a sub-form.
    choices = b.node(T=String("choices"))
    b.merged(1, choices, T=String("opt_in"), FT=Name.Btn, V=Name("/0"), AS=Name("/0"), Opt=["Ja"],
             AP=states(pdf, "0", "Off"), Rect=[10, 520, 30, 540])
    group = b.node(choices, T=String("size"), FT=Name.Btn, Ff=49152, V=Name("/M"), Opt=["small", "medium"])
    b.widget(1, group, AS=Name.Off, AP=states(pdf, "S", "Off"), Rect=[40, 520, 60, 540])
    b.widget(1, group, AS=Name("/M"), AP=states(pdf, "M", "Off"), Rect=[70, 520, 90, 540])
    # A list box with [export display] pairs, V by export names and I; a combo box.
    b.merged(1, T=String("fruit"), FT=Name.Ch, Ff=2097152, Rect=[300, 600, 400, 680],
             Opt=[Array(["a", "Apple"]), Array(["b", "Banana"]), "Cherry"], V=Array(["a", "Cherry"]),
             I=Array([0, 2]), TI=0)
    b.merged(2, T=String("drink"), FT=Name.Ch, Ff=131072, Opt=["Tea", "Coffee"], V=String("Coffee"),
             Rect=[300, 600, 400, 620])
    b.merged(2, T=String("go"), FT=Name.Btn, Ff=65536, Rect=[300, 500, 400, 520])
    b.save(path)


# The names faulty.pdf holds that load: the test compares these with the peers.
def faulty(path):
    b = Builder(1)
    pdf = b.pdf
    b.merged(1, T=String("first"), FT=Name.Tx, V=String("kept"))
    b.merged(1, T=String("first"), FT=Name.Tx, V=String("second of the name"))
    b.merged(1, T=String("a.b"), FT=Name.Tx, V=String("period"))
    b.merged(1, T=String(""), FT=Name.Tx, V=String("empty name"))
    b.merged(1, T=Name("/named"), FT=Name.Tx, V=String("name as T"))
    b.merged(1, T=String("nopage"), FT=Name.Tx, V=String("no P"), p=False)
    # The widget of "nopage" is in no Annots either.
    b.page(1).Annots = Array([a for a in b.page(1).Annots if a.get("/T") != "nopage"])
    b.merged(1, T=String("sig"), FT=Name.Sig)
    b.merged(1, T=String("untyped"), V=String("no FT"))
    group = b.node(T=String("group"), FT=Name.Tx)
    b.merged(1, group, T=String("kid"), V=String("kid value"))
    b.merged(1, group, T=String("kid"), V=String("taken"))
    # loop: a sub-form whose kid lists the sub-form again among its own Kids.
    loop = b.node(T=String("loop"), FT=Name.Tx)
    inner = b.node(loop, T=String("inner"))
    b.merged(1, inner, T=String("leaf"), V=String("under a loop"))
    inner.Kids.append(loop)
    # A widget whose Parent chain loops (p1 <-> p2) and that is a kid of p1.
    p1 = pdf.make_indirect(Dictionary(T=String("cycle")))
    p2 = pdf.make_indirect(Dictionary(T=String("back"), FT=Name.Tx, Parent=p1))
    p1.Parent = p2
    b.fields.append(p1)
    b.merged(1, p1, T=String("spin"), V=String("cycled"))
    b.save(path)


def repairs(path):
    b = Builder(1)
    pdf = b.pdf
    b.merged(1, T=String("box"), FT=Name.Btn, V=Name("/Nope"), AS=Name("/Yes"), AP=states(pdf, "Yes", "Off"))
    group = b.node(T=String("radio"), FT=Name.Btn, Ff=49152, V=Name("/A"))
    b.widget(1, group, AS=Name.Off, AP=states(pdf, "A", "Off"))
    b.widget(1, group, AS=Name("/B"), AP=states(pdf, "B", "Off"))
    b.merged(1, T=String("many"), FT=Name.Ch, Opt=["p", "q", "r"], V=Array(["p", "r"]), I=Array([0, 2]))
    b.merged(1, T=String("stray"), FT=Name.Ch, Opt=["p", "q"], V=String("zz"))
    b.merged(1, T=String("combo"), FT=Name.Ch, Ff=131072, Opt=["p", "q"], V=Name("/p"))
    b.save(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    made = lambda name: os.path.join(folder, name)
    reportlab_form(made("reportlab.pdf"))
    pdftk_filled(made("reportlab.pdf"), made("filled.pdf"), folder)
    fitz_form(made("fitz.pdf"))
    tree(made("tree.pdf"))
    faulty(made("faulty.pdf"))
    repairs(made("repairs.pdf"))


if __name__ == "__main__":
    main()
