"""Check boxes and push buttons for the button field tests, made with pikepdf, reportlab
and PyMuPDF into the folder given as the first argument.

Hand-made check boxes, one file each (one page of 200 by 200, one top-level field "cb"
whose widgets are kids, unless the case says merged); the widgets' normal appearance
states are listed in their key order:

  same         V /Yes, Opt [(Yes)]; two widgets Off+Yes, both AS Yes
  differ       V /Off; widgets Off+Yes with AS Off, then AS Yes
  noas         V /Off; two widgets Off+Yes without AS
  noasnov      no V; two widgets Off+Yes without AS
  mergednov    merged; no V; states Off+Yes, no AS
  ja           merged; V /1, Opt [(Ja)]; states Off+1, AS 1
  three        V /A; one widget Off+A+B, AS A
  nonutf8      V and AS the name of the one byte E9 (not UTF-8); states Off and E9
  lacks        V /Yes; one widget with the state Yes only, AS Yes
  vmissing     no V; widgets Off+Yes, AS Yes
  vstring      V (Off) a string; widget Off+Yes, AS Yes
  offyes       V /Yes; widget Off+Yes, AS Off
  optstring    V /Yes, Opt (Ja) (no array); widget Off+Yes, AS Yes
  optinherit   field "grp" with Opt [(Oui)] and the kid field "cb" (V /Yes, widget
               Off+Yes, AS Yes): the export text comes from the parent
  unicodename  V and AS /Gr#C3#BC#C3#9F (UTF-8 of "Grüß"); states Off and that name

reportlab.pdf: reportlab's acroForm check boxes "rl_on" (checked) and "rl_off".
fitz.pdf: PyMuPDF check boxes "mu_on" (on) and "mu_off" (their V a string, no P).
push.pdf: a push button "go" merged with its widget.
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def stream(pdf, text=b"0 g 2 2 16 16 re f\n"):
    return pdf.make_stream(text, Type=Name.XObject, Subtype=Name.Form, BBox=[0, 0, 20, 20])


def handmade(folder, case, field_extra, widgets, merged=False, parent_extra=None):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0]
    field = pdf.make_indirect(Dictionary(FT=Name.Btn, T=String("cb")))
    for k, v in field_extra.items():
        field[k] = v
    annots = []
    for i, (names, state) in enumerate(widgets):
        target = field if merged else pdf.make_indirect(Dictionary())
        target.Type = Name.Annot
        target.Subtype = Name.Widget
        target.Rect = [20 + 30 * i, 20, 40 + 30 * i, 40]
        target.F = 4
        target.P = page.obj
        target.AP = Dictionary(N=Dictionary({"/" + n if not n.startswith("/") else n: stream(pdf) for n in names}))
        if state is not None:
            target.AS = Name(state if state.startswith("/") else "/" + state)
        if not merged:
            target.Parent = field
        annots.append(target)
    if not merged:
        field.Kids = Array(annots)
    top = field
    if parent_extra is not None:
        top = pdf.make_indirect(Dictionary(T=String("grp"), Kids=Array([field])))
        for k, v in parent_extra.items():
            top[k] = v
        field.Parent = top
    page.Annots = Array(annots)
    pdf.Root.AcroForm = Dictionary(Fields=Array([top]))
    pdf.save(os.path.join(folder, case + ".pdf"))


def main(folder):
    yes = Name.Yes
    off = Name.Off
    handmade(folder, "same", {"/V": yes, "/Opt": Array([String("Yes")])},
             [(["Off", "Yes"], "Yes"), (["Off", "Yes"], "Yes")])
    handmade(folder, "differ", {"/V": off}, [(["Off", "Yes"], "Off"), (["Off", "Yes"], "Yes")])
    handmade(folder, "noas", {"/V": off}, [(["Off", "Yes"], None), (["Off", "Yes"], None)])
    handmade(folder, "noasnov", {}, [(["Off", "Yes"], None), (["Off", "Yes"], None)])
    handmade(folder, "mergednov", {}, [(["Off", "Yes"], None)], merged=True)
    handmade(folder, "ja", {"/V": Name("/1"), "/Opt": Array([String("Ja")])}, [(["Off", "1"], "1")], merged=True)
    handmade(folder, "three", {"/V": Name.A}, [(["Off", "A", "B"], "A")])
    handmade(folder, "nonutf8", {"/V": Name("/#E9")}, [(["Off", "/#E9"], "/#E9")])
    handmade(folder, "lacks", {"/V": yes}, [(["Yes"], "Yes")])
    handmade(folder, "vmissing", {}, [(["Off", "Yes"], "Yes"), (["Off", "Yes"], "Yes")])
    handmade(folder, "vstring", {"/V": String("Off")}, [(["Off", "Yes"], "Yes")])
    handmade(folder, "offyes", {"/V": yes}, [(["Off", "Yes"], "Off")])
    handmade(folder, "optstring", {"/V": yes, "/Opt": String("Ja")}, [(["Off", "Yes"], "Yes")])
    handmade(folder, "optinherit", {"/V": yes}, [(["Off", "Yes"], "Yes")],
             parent_extra={"/Opt": Array([String("Oui")])})
    gruss = "/Gr#C3#BC#C3#9F"
    handmade(folder, "unicodename", {"/V": Name(gruss)}, [(["Off", gruss], gruss)])

    from reportlab.pdfgen import canvas
    c = canvas.Canvas(os.path.join(folder, "reportlab.pdf"), pagesize=(300, 200))
    c.acroForm.checkbox(name="rl_on", x=20, y=100, size=20, checked=True, buttonStyle="check")
    c.acroForm.checkbox(name="rl_off", x=60, y=100, size=20, checked=False, buttonStyle="cross")
    c.showPage()
    c.save()

    import fitz
    doc = fitz.open()
    page = doc.new_page(width=300, height=200)
    for name, rect, on in (("mu_on", (20, 20, 40, 40), True), ("mu_off", (60, 20, 80, 40), False)):
        w = fitz.Widget()
        w.field_type = fitz.PDF_WIDGET_TYPE_CHECKBOX
        w.field_name = name
        w.rect = fitz.Rect(*rect)
        page.add_widget(w)
        w.field_value = on
        w.update()
    doc.save(os.path.join(folder, "fitz.pdf"))

    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(200, 200))
    page = pdf.pages[0]
    push = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Btn, Ff=65536, T=String("go"),
                                        Rect=[20, 20, 80, 40], F=4, P=page.obj, MK=Dictionary(CA=String("Go")),
                                        AP=Dictionary(N=stream(pdf))))
    page.Annots = Array([push])
    pdf.Root.AcroForm = Dictionary(Fields=Array([push]))
    pdf.save(os.path.join(folder, "push.pdf"))

if __name__ == "__main__":
    main(sys.argv[1])
