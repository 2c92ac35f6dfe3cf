"""Radio group fixtures and peer readings for the radio button field tests.

make DIR writes
  reportlab.pdf  reportlab's acroForm: the group "colour" (red, green, blue; green chosen),
                 the group "size" (S, M, L; none chosen, no V) and a text field;
  filled.pdf     reportlab.pdf filled by pdftk fill_form from a generated FDF (colour blue,
                 size M);
  unison.pdf     reportlab.pdf changed with pikepdf: "colour" gets RadiosInUnison, a fourth
                 widget showing "red" and an Opt array of export texts.
peers PATH prints, sorted, one line per radio group (pypdf, pdftk, PyMuPDF) or widget
(qpdf --json --json-key=acroform): the value and states each peer reads.
"""
import json
import subprocess
import sys


def reportlab_form(path):
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(path, pagesize=(612, 792))
    f = c.acroForm
    for i, value in enumerate(["red", "green", "blue"]):
        f.radio(name="colour", value=value, selected=(value == "green"), x=100 + 40 * i, y=600,
                size=20, buttonStyle="circle")
    for i, value in enumerate(["S", "M", "L"]):
        f.radio(name="size", value=value, selected=False, x=100 + 40 * i, y=500, size=20,
                buttonStyle="check")
    f.textfield(name="note", value="hello", x=100, y=400, width=200, height=20)
    c.showPage()
    c.save()


def fill(src, path, out_dir):
    fdf = out_dir + "/fill.fdf"
    with open(fdf, "wb") as handle:
        handle.write(b"%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [ << /T (colour) /V /blue >> "
                     b"<< /T (size) /V /M >> ] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")
    subprocess.run(["pdftk", src, "fill_form", fdf, "output", path], check=True,
                   capture_output=True)


def unison(src, path):
    import pikepdf

    pdf = pikepdf.open(src)
    field = next(f for f in pdf.Root.AcroForm.Fields if str(f.T) == "colour")
    field.Ff = int(field.Ff) | 33554432
    first = field.Kids[0]
    copy = pdf.make_indirect(pikepdf.Dictionary({k: first[k] for k in first.keys()}))
    copy.Rect = pikepdf.Array([260, 600, 280, 620])
    copy.AS = pikepdf.Name.Off
    field.Kids.append(copy)
    pdf.pages[0].Annots.append(copy)
    field.Opt = pikepdf.Array([pikepdf.String("Rot"), pikepdf.String("Gr\u00fcn"),
                               pikepdf.String("Blau"), pikepdf.String("Rouge")])
    pdf.save(path)


def peers(path):
    lines = []
    data = json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", path],
                                     capture_output=True, check=True).stdout)
    for field in data["acroform"]["fields"]:
        if not field.get("isradiobutton"):
            continue
        lines.append("qpdf %s %s AS=%s V=%s page=%d" % (
            field["fullname"], field["annotation"]["object"],
            field["annotation"]["appearancestate"].lstrip("/"), str(field["value"]).lstrip("/"),
            field["pageposfrom1"]))

    import pypdf

    for name, field in (pypdf.PdfReader(path).get_fields() or {}).items():
        if int(field.get("/Ff", 0)) & 32768:
            lines.append("pypdf %s V=%s" % (name, str(field.get("/V", "")).lstrip("/")))

    dump = subprocess.run(["pdftk", path, "dump_data_fields_utf8"], capture_output=True,
                          check=True).stdout.decode("utf-8")
    for block in dump.split("---"):
        entries = {}
        states = []
        for line in block.strip().splitlines():
            key, _, value = line.partition(": ")
            if key == "FieldStateOption":
                states.append(value)
            else:
                entries[key] = value
        if entries.get("FieldType") == "Button" and int(entries.get("FieldFlags", "0")) & 32768:
            lines.append("pdftk %s V=%s states=%s" % (entries["FieldName"], entries.get("FieldValue", ""),
                                                      ",".join(sorted(states))))

    import fitz

    # PyMuPDF 1.21 gives up on some hand-made widget lists; it then reads nothing.
    seen = set()
    try:
        for page in fitz.open(path):
            for widget in page.widgets():
                if widget.field_type != fitz.PDF_WIDGET_TYPE_RADIOBUTTON or widget.field_name in seen:
                    continue
                seen.add(widget.field_name)
                lines.append("fitz %s V=%s" % (widget.field_name, widget.field_value))
    except AttributeError:
        pass
    print("\n".join(sorted(lines)))


if __name__ == "__main__":
    if sys.argv[1] == "peers":
        peers(sys.argv[2])
    else:
        out = sys.argv[2]
        reportlab_form(out + "/reportlab.pdf")
        fill(out + "/reportlab.pdf", out + "/filled.pdf", out)
        unison(out + "/reportlab.pdf", out + "/unison.pdf")
