"""Hand-made button widgets for the button appearance case tables, made with pikepdf.

cases.pdf: one page of 612 by 792 whose widgets are merged field and widget dictionaries,
each named by its "T" (the names below), every one with an appearance dictionary whose
streams are placeholders ("% old"), so that a test sees which ones were replaced:

  check       check box 20 by 20, no MK, solid border of width 1, DA blue ZapfDingbats at 0
              (automatic size), states Off and Yes
  checkother  as check, but its on state is On: drawing Yes draws no check
  checkcapl   as check, MK caption "l" (and so MK border colour black)
  checkcapu   as checkcapl, the caption stored as UTF-16BE with its byte-order mark
  checkmk     MK with a black border colour, solid border: no frame
  checkbevel  as checkmk, beveled border: the frame
  checkro     as check, ReadOnly
  checkrot    check box 40 by 20, MK R 90 and a black border colour, beveled border: the
              frame in the turned box 20 by 40
  checkaaf    as check, with AA F (a JavaScript format action)
  radio       radio button 20 by 20 in the group "group" (V /A), no MK, solid border of
              width 1, states Off and A
  radionobc   as radio (state B), MK with an empty border colour: no ring
  radioro     as radio (state C), ReadOnly
  radiowide   as radio (state D), 40 by 20: radius 10 around (20, 10)
  push        push button 60 by 20, MK caption OK, DA Helvetica 12 black
  pushicon    push button, MK icon (a form) and no caption
  pushnomk    push button without MK
  pushaaf     as push, with AA F
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String

RADIO = 0x8000
PUSH = 0x10000
READONLY = 0x1


def placeholder(pdf):
    return pdf.make_stream(b"% old\n", Type=Name.XObject, Subtype=Name.Form, BBox=[0, 0, 20, 20])


def states(pdf, names):
    return Dictionary(N=Dictionary({"/" + n: placeholder(pdf) for n in names}),
                      D=Dictionary({"/" + n: placeholder(pdf) for n in names}))


def widget(pdf, page, name, rect, flags, extra):
    d = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=rect, F=4, P=page.obj, FT=Name.Btn, Ff=flags,
                   BS=Dictionary(W=1, S=Name.S))
    if name:
        d.T = String(name)
    for k, v in extra.items():
        d[k] = v
    return pdf.make_indirect(d)


def main(folder):
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0]
    zadb = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.ZapfDingbats))
    helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    check_da = String("/ZaDb 0 Tf 0 0 1 rg")
    black = Array([0])
    annots = []
    fields = []

    def check(name, y, flags=0, on="Yes", mk=None, bs=None, row=0):
        extra = {"/DA": check_da, "/AP": states(pdf, ["Off", on]), "/AS": Name("/Off")}
        if mk is not None:
            extra["/MK"] = mk
        w = widget(pdf, page, name, [72 + 100 * row, y, 92 + 100 * row, y + 20], flags, extra)
        if bs:
            w.BS = Dictionary(W=1, S=Name("/" + bs))
        annots.append(w)
        fields.append(w)

    check("check", 700)
    check("checkother", 660, on="On")
    check("checkcapl", 620, mk=Dictionary(CA=String("l"), BC=black))
    check("checkcapu", 580, mk=Dictionary(CA=String(b"\xfe\xff\x00l"), BC=black))
    check("checkmk", 540, mk=Dictionary(BC=black))
    check("checkbevel", 500, mk=Dictionary(BC=black), bs="B")
    check("checkro", 460, flags=READONLY)
    check("checkrot", 700, mk=Dictionary(R=90, BC=black), bs="B", row=1)
    check("checkaaf", 660, row=1)
    js = Dictionary(S=Name.JavaScript, JS=String("AFNumber_Format(2, 0, 0, 0, \"\", true);"))
    fields[-1].AA = Dictionary(F=js)
    fields[-2].Rect = [172, 700, 212, 720]

    group = pdf.make_indirect(Dictionary(FT=Name.Btn, Ff=RADIO, T=String("group"), V=Name.A, Kids=Array()))
    fields.append(group)

    def radio(state, rect, flags=RADIO, mk=None):
        extra = {"/AP": states(pdf, ["Off", state]), "/Parent": group, "/DA": check_da}
        if mk is not None:
            extra["/MK"] = mk
        w = widget(pdf, page, None, rect, flags, extra)
        del w.FT
        if flags == RADIO:
            del w.Ff
        group.Kids.append(w)
        annots.append(w)

    radio("A", [300, 700, 320, 720])
    radio("B", [300, 660, 320, 680], mk=Dictionary(BC=Array()))
    radio("C", [300, 620, 320, 640], flags=RADIO | READONLY)
    radio("D", [300, 580, 340, 600])

    icon = pdf.make_stream(b"0 0 1 rg 0 0 10 10 re f\n", Type=Name.XObject, Subtype=Name.Form, BBox=[0, 0, 10, 10])
    for name, y, mk in [("push", 400, Dictionary(CA=String("OK"))), ("pushicon", 360, Dictionary(I=icon)),
                        ("pushnomk", 320, None), ("pushaaf", 280, Dictionary(CA=String("OK")))]:
        extra = {"/DA": String("/Helv 12 Tf 0 g"), "/AP": Dictionary(N=placeholder(pdf))}
        if mk is not None:
            extra["/MK"] = mk
        w = widget(pdf, page, name, [72, y, 132, y + 20], PUSH, extra)
        if name == "pushaaf":
            w.AA = Dictionary(F=js)
        annots.append(w)
        fields.append(w)

    page.Annots = Array(annots)
    pdf.Root.AcroForm = Dictionary(Fields=Array(fields), DA=String("/Helv 0 Tf 0 g"),
                                   DR=Dictionary(Font=Dictionary(Helv=helv, ZaDb=zadb)))
    pdf.save(folder + "/cases.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
