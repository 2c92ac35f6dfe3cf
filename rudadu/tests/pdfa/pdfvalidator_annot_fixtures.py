#!/usr/bin/python3
"""Writes the documents the annotation and action checks of the PDF/A validator are tested
on: one page each over an sRGB output intent with one annotation that keeps or breaks one
rule. The test's table gives the compliance and the codes each must yield; qpdf --check
accepts every file, and qpdf --json shows the flags and appearance keys written.

    /usr/bin/python3 pdfvalidator_annot_fixtures.py <folder>
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pikepdf import Array, Dictionary, Name, Stream, String  # noqa: E402

from pdfcontentvalidator_fixtures import Doc  # noqa: E402


def appearance(pdf):
    s = Stream(pdf, b"0 0 1 rg 0 0 10 10 re f\n")
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array([0, 0, 10, 10])
    return pdf.make_indirect(s)


def annotated(folder, name, subtype, rect=(10, 10, 20, 20), ap="N", **entries):
    d = Doc("rgb")
    a = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), Rect=Array(list(rect)))
    if ap:
        a.AP = Dictionary({"/" + k: appearance(d.pdf) for k in ap.split(",")})
    for k, v in entries.items():
        a[Name("/" + k)] = v(d.pdf) if callable(v) else v
    d.page.Annots = Array([d.pdf.make_indirect(a)])
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, name)


def action(pdf, kind, **entries):
    a = Dictionary(Type=Name.Action, S=Name("/" + kind))
    for k, v in entries.items():
        a[Name("/" + k)] = v
    return pdf.make_indirect(a)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    annotated(folder, "text_ok.pdf", "Text", F=4, Contents=String("note"))
    annotated(folder, "text_noflags.pdf", "Text")
    annotated(folder, "text_hidden.pdf", "Text", F=4 | 2 | 1 | 0x20)
    annotated(folder, "text_noprint.pdf", "Text", F=0)
    annotated(folder, "text_toggle.pdf", "Text", F=4 | 0x100)
    annotated(folder, "text_ca.pdf", "Text", F=4, CA=0.5)
    annotated(folder, "text_colour.pdf", "Text", F=4, C=Array([1, 0, 0]))
    annotated(folder, "text_ap_dr.pdf", "Text", ap="N,D,R", F=4)
    annotated(folder, "text_noap.pdf", "Text", ap=None, F=4)
    annotated(folder, "text_noap_point.pdf", "Text", rect=(10, 10, 10, 10), ap=None, F=4)
    annotated(folder, "link_noap.pdf", "Link", ap=None, F=4)
    annotated(folder, "popup_noflags.pdf", "Popup", ap=None)
    annotated(folder, "polygon.pdf", "Polygon", F=4)
    annotated(folder, "movie.pdf", "Movie", F=4)
    annotated(folder, "screen.pdf", "Screen", F=4)
    annotated(folder, "fileattachment.pdf", "FileAttachment", F=4)
    annotated(folder, "link_dest_and_action.pdf", "Link", F=4,
              Dest=lambda pdf: Array([pdf.pages[0].obj if len(pdf.pages) else 0, Name.Fit]),
              A=lambda pdf: action(pdf, "URI", URI=String("https://example.org/")))
    annotated(folder, "link_javascript.pdf", "Link", F=4,
              A=lambda pdf: action(pdf, "JavaScript", JS=String("app.alert(1)")))
    annotated(folder, "link_named.pdf", "Link", F=4, A=lambda pdf: action(pdf, "Named", N=Name.Print))
    annotated(folder, "link_named_ok.pdf", "Link", F=4, A=lambda pdf: action(pdf, "Named", N=Name.NextPage))
    annotated(folder, "link_trans.pdf", "Link", F=4, A=lambda pdf: action(pdf, "Trans"))
    annotated(folder, "link_goto_nod.pdf", "Link", F=4, A=lambda pdf: action(pdf, "GoTo"))

    def chain(pdf):
        first = action(pdf, "Launch", F=String("a.exe"))
        second = action(pdf, "Hide", T=String("x"), Next=first)
        first.Next = second
        return first
    annotated(folder, "link_next_loop.pdf", "Link", F=4, A=chain)

    d = Doc("rgb")
    on = appearance(d.pdf)
    widget = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([10, 10, 20, 20]), F=4, FT=Name.Btn,
                        T=String("cb"), AS=Name.Off, AP=Dictionary(N=Dictionary(Yes=on, Off=appearance(d.pdf))))
    sig = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([0, 0, 0, 0]), F=4, FT=Name.Sig,
                     T=String("sig"), V=Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite")))
    w1, w2 = d.pdf.make_indirect(widget), d.pdf.make_indirect(sig)
    d.page.Annots = Array([w1, w2])
    d.pdf.Root.AcroForm = Dictionary(Fields=Array([w1, w2]), DR=Dictionary())
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, "widgets.pdf")

    d = Doc("rgb")
    widget = Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([10, 10, 20, 20]), F=4, FT=Name.Btn,
                        T=String("cb"), AP=Dictionary(N=appearance(d.pdf)))
    w = d.pdf.make_indirect(widget)
    d.page.Annots = Array([w])
    d.pdf.Root.AcroForm = Dictionary(Fields=Array([w]))
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, "button_nostates.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
