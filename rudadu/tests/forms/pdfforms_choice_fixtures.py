"""Choice field fixtures for the choice field tests, and what the peers read from them.

  make DIR      writes DIR/cases.pdf (hand-made list and combo boxes with pikepdf, one per
                case of value, "I", "TI" and options; a list box under a sub-form with two
                widget kids) and DIR/reportlab.pdf (reportlab's acroForm choice and list box)
  fitz PATH     per choice field: name|type|value|options as PyMuPDF reads them
  qpdf PATH     per choice field: name|fieldtype|flags|value from qpdf --json
  pypdf PATH    per choice field: name|V from pypdf's get_fields
  pdftk PATH    per choice field: name|values from pdftk dump_data_fields_utf8
  raw PATH NAME the field's V, I, TI, Ff and Opt as pikepdf reads them

Values print as the text, a list as [a,b], none as -; options as export=display for pairs.
"""
import json
import subprocess
import sys

COMBO = 131072
EDIT = 262144
MULTI = 2097152


def make(folder):
    import pikepdf
    from pikepdf import Array, Dictionary, Name, String

    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0]
    fields = Array()
    annots = Array()
    opt = Array([Array([String("e1"), String("Display 1")]), String("Two")])

    def field(name, y, flags=0, **entries):
        d = Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Ch, T=String(name),
                       Rect=Array([50, y, 250, y + 20]), P=page.obj, F=4,
                       DA=String("/Helv 10 Tf 0 g"))
        if flags:
            d.Ff = flags
        d.Opt = entries.pop("Opt", opt)
        for key, value in entries.items():
            d[Name("/" + key)] = value
        o = pdf.make_indirect(d)
        fields.append(o)
        annots.append(o)

    two = Array([String("e1"), String("Two")])
    field("lb_e1", 740, V=String("e1"))
    field("lb_disp", 715, V=String("Display 1"))
    field("lb_both", 690, MULTI, V=two, I=Array([1, 0]))
    field("lb_len", 665, MULTI, V=two, I=Array([0, 1, 2]))
    field("lb_noi", 640, MULTI, V=two)
    field("lb_bad", 615, MULTI, V=two, I=Array([0, 7]))
    field("lb_multi", 590, V=two, I=Array([0, 1]))
    field("lb_ti", 565, TI=3, V=String("Two"),
          Opt=Array([String(s) for s in ["a", "b", "c", "d", "Two"]]))
    field("lb_repeat", 540, MULTI, V=Array([String("Two"), String("Two")]), I=Array([1]))
    field("lb_uni", 515, V=String("\u03a9mega \u20ac"),
          Opt=Array([String("plain"), Array([String("\u03a9mega \u20ac"), String("Omega")])]))
    field("cb_other", 490, COMBO, V=String("Other"))
    field("cb_arr", 465, COMBO, V=Array([String("e1")]))
    field("cb_name", 440, COMBO, V=Name("/e1"))
    field("cb_edit", 415, COMBO | EDIT, V=String("Two"))
    field("cb_none", 390, COMBO)

    # A list box under a sub-form: its Ff and DA sit on the group, its widgets are kids.
    group = pdf.make_indirect(Dictionary(T=String("grp"), Ff=MULTI, DA=String("/Helv 9 Tf 0 g")))
    box = pdf.make_indirect(Dictionary(FT=Name.Ch, T=String("lst"), Parent=group,
                                       Opt=Array([String("x"), String("y"), String("z")]),
                                       V=Array([String("z"), String("x")]), I=Array([0, 2])))
    kids = Array()
    for i in range(2):
        w = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Parent=box,
                                         Rect=Array([300, 700 - 60 * i, 400, 750 - 60 * i]),
                                         P=page.obj, F=4))
        kids.append(w)
        annots.append(w)
    box.Kids = kids
    group.Kids = Array([box])
    fields.append(group)

    page.obj.Annots = annots
    pdf.Root.AcroForm = Dictionary(Fields=fields, DA=String("/Helv 0 Tf 0 g"),
                                   DR=Dictionary(Font=Dictionary(Helv=pdf.make_indirect(Dictionary(
                                       Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                       Encoding=Name.WinAnsiEncoding)))))
    pdf.save(folder + "/cases.pdf")

    from reportlab.pdfgen import canvas
    c = canvas.Canvas(folder + "/reportlab.pdf", pagesize=(612, 792))
    f = c.acroForm
    f.choice(name="fruit", value="Pear", options=["Apple", ("Pear label", "Pear"), "Plum"],
             x=50, y=700, width=200, height=20)
    f.listbox(name="colours", value=["Red", "Blue"], options=["Red", "Green", "Blue"],
              x=50, y=500, width=200, height=100, fieldFlags="multiSelect")
    c.showPage()
    c.save()


def show(value):
    if value is None or value == "" or value == []:
        return "-"
    if isinstance(value, (list, tuple)):
        return "[" + ",".join(show(v) for v in value) + "]"
    return str(value)


def fitz_lines(path):
    """Merged fields only: PyMuPDF reads "Opt" from the widget itself. Each widget from a
    fresh open, since PyMuPDF 1.21 breaks down after a few widgets of one page."""
    import fitz
    first = fitz.open(path)
    xrefs = [(n, a[0]) for n, page in enumerate(first) for a in page.annot_xrefs()
             if a[1] == fitz.PDF_ANNOT_WIDGET and first.xref_get_key(a[0], "Opt")[0] != "null"]
    first.close()
    lines = []
    for n, xref in xrefs:
        doc = fitz.open(path)
        w = doc[n].load_widget(xref)
        if w.field_type in (fitz.PDF_WIDGET_TYPE_LISTBOX, fitz.PDF_WIDGET_TYPE_COMBOBOX):
            options = []
            for o in w.choice_values or []:
                options.append("%s=%s" % (o[0], o[1]) if isinstance(o, (list, tuple)) else o)
            kind = "combo" if w.field_type == fitz.PDF_WIDGET_TYPE_COMBOBOX else "list"
            lines.append("%s|%s|%s" % (w.field_name, kind, ";".join(options)))
        del w
        doc.close()
    print("\n".join(sorted(lines)))


def text_of(value):
    if isinstance(value, str) and value.startswith("u:"):
        return value[2:]
    if isinstance(value, str) and value.startswith("/"):
        return value
    return value


def qpdf_lines(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=acroform", path], capture_output=True, check=False)
    data = json.loads(out.stdout)
    lines = []
    for f in data["acroform"]["fields"]:
        if f["fieldtype"] != "/Ch":
            continue
        value = f["value"]
        value = [text_of(v) for v in value] if isinstance(value, list) else text_of(value)
        lines.append("%s|%s|%d|%s" % (f["fullname"], f["fieldtype"], f["fieldflags"], show(value)))
    print("\n".join(sorted(set(lines))))


def pypdf_lines(path):
    import pypdf
    reader = pypdf.PdfReader(path)
    lines = []
    for name, f in reader.get_fields().items():
        if f.get("/FT") != "/Ch":
            continue
        value = f.get("/V")
        if isinstance(value, list):
            value = [str(v) for v in value]
        lines.append("%s|%s" % (name, show(value)))
    print("\n".join(sorted(lines)))


def pdftk_lines(path):
    out = subprocess.run(["pdftk", path, "dump_data_fields_utf8"], capture_output=True, check=False)
    lines = []
    for block in out.stdout.decode("utf-8").split("---"):
        entries = [l.split(": ", 1) for l in block.strip().splitlines() if ": " in l]
        if not any(k == "FieldType" and v == "Choice" for k, v in entries):
            continue
        name = [v for k, v in entries if k == "FieldName"][0]
        values = [v for k, v in entries if k == "FieldValue"]
        lines.append("%s|%s" % (name, show(values if len(values) != 1 else values[0])))
    print("\n".join(sorted(lines)))


def raw(path, name):
    import pikepdf
    pdf = pikepdf.open(path)

    def find(fields, prefix=""):
        for f in fields:
            full = prefix + str(f.get("/T", ""))
            if full == name:
                return f
            if "/Kids" in f:
                r = find(f.Kids, full + ".")
                if r is not None:
                    return r
        return None

    f = find(pdf.Root.AcroForm.Fields)

    def conv(o):
        if o is None:
            return "-"
        if isinstance(o, pikepdf.Array):
            return "[" + " ".join(conv(e) for e in o) + "]"
        if isinstance(o, pikepdf.String):
            return "(" + str(o) + ")"
        return str(o)

    print("V=%s I=%s TI=%s Ff=%s Opt=%s" % tuple(conv(f.get(k)) for k in ("/V", "/I", "/TI", "/Ff", "/Opt")))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "make":
        make(sys.argv[2])
    elif mode == "fitz":
        fitz_lines(sys.argv[2])
    elif mode == "qpdf":
        qpdf_lines(sys.argv[2])
    elif mode == "pypdf":
        pypdf_lines(sys.argv[2])
    elif mode == "pdftk":
        pdftk_lines(sys.argv[2])
    elif mode == "raw":
        raw(sys.argv[2], sys.argv[3])
