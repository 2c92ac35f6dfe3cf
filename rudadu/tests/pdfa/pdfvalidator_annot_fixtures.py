#!/usr/bin/python3
"""Writes the documents the annotation and action checks of the PDF/A validator are tested
on: one page each over an sRGB output intent with one annotation that keeps or breaks one
rule. The test's table gives the compliance and the codes each must yield; qpdf --check
accepts every file, and qpdf --json shows the flags and appearance keys written.

    /usr/bin/python3 pdfvalidator_annot_fixtures.py <folder>
"""
import os
import sys
import zlib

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


def image(pdf, width=300, height=300):
    s = Stream(pdf, zlib.compress(b"\x80" * (width * height)))
    s.Type = Name.XObject
    s.Subtype = Name.Image
    s.Width, s.Height, s.BitsPerComponent = width, height, 8
    s.ColorSpace = Name.DeviceGray
    s.Filter = Name.FlateDecode
    return pdf.make_indirect(s)


def placed(folder, name, rect, bbox, content, matrix=None, flags=4, rotate=None, subtypes=("Square",)):
    """A square (or one annotation of each subtype, a null entry for None) whose
    appearance paints a 300 x 300 image over its whole BBox: placed on a Rect of 72 x 72
    the image has 300 dpi."""
    d = Doc("rgb")
    annots = []
    for subtype in subtypes:
        if subtype is None:
            annots.append(None)
            continue
        form = Stream(d.pdf, content)
        form.Type, form.Subtype, form.BBox = Name.XObject, Name.Form, Array(list(bbox))
        form.Resources = Dictionary(XObject=Dictionary(Im=image(d.pdf)))
        if matrix:
            form.Matrix = Array(matrix)
        a = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), Rect=Array(list(rect)), F=flags,
                       AP=Dictionary(N=d.pdf.make_indirect(form)))
        annots.append(d.pdf.make_indirect(a))
    d.page.Annots = Array(annots)
    if rotate is not None:
        d.page.Rotate = rotate
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, name)


def gs_appearance(folder, name, widget):
    """An appearance without resources that sets the graphics state GS0 (fill alpha 0.5),
    which only the form's DR holds: on a text field widget and on a square."""
    d = Doc("rgb")
    form = Stream(d.pdf, b"/GS0 gs 0 0 1 rg 0 0 10 10 re f\n")
    form.Type, form.Subtype, form.BBox = Name.XObject, Name.Form, Array([0, 0, 10, 10])
    a = Dictionary(Type=Name.Annot, Subtype=Name.Widget if widget else Name.Square, Rect=Array([10, 10, 20, 20]),
                   F=4, AP=Dictionary(N=d.pdf.make_indirect(form)))
    if widget:
        a.FT, a.T = Name.Tx, String("t")
    a = d.pdf.make_indirect(a)
    d.page.Annots = Array([a])
    d.pdf.Root.AcroForm = Dictionary(Fields=Array([a] if widget else []),
                                     DR=Dictionary(ExtGState=Dictionary(GS0=Dictionary(Type=Name.ExtGState, ca=0.5))))
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, name)


def without_appearance(folder, name, subtype, rect=(10, 10, 50, 50), flags=4, direct=False):
    d = Doc("rgb")
    a = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), Rect=Array(list(rect)), F=flags,
                   C=Array([1, 0, 0]))
    d.page.Annots = Array([a if direct else d.pdf.make_indirect(a)])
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
              Dest=String("dest"),
              A=lambda pdf: action(pdf, "URI", URI=String("https://example.org/")))
    annotated(folder, "link_javascript.pdf", "Link", F=4,
              A=lambda pdf: action(pdf, "JavaScript", JS=String("app.alert(1)")))
    annotated(folder, "link_named.pdf", "Link", F=4, A=lambda pdf: action(pdf, "Named", N=Name.Print))
    annotated(folder, "link_named_ok.pdf", "Link", F=4, A=lambda pdf: action(pdf, "Named", N=Name.NextPage))
    annotated(folder, "link_trans.pdf", "Link", F=4, A=lambda pdf: action(pdf, "Trans"))
    annotated(folder, "link_goto_nod.pdf", "Link", F=4, A=lambda pdf: action(pdf, "GoTo"))
    # Page 0 of another document, and of this one (no page object).
    annotated(folder, "link_gotor.pdf", "Link", F=4, A=lambda pdf: action(
        pdf, "GoToR", F=String("other.pdf"), D=Array([0, Name.Fit])))
    annotated(folder, "link_gotoe.pdf", "Link", F=4, A=lambda pdf: action(
        pdf, "GoToE", T=Dictionary(R=Name.C, N=String("a.pdf")), D=Array([0, Name.Fit])))
    annotated(folder, "link_goto_number.pdf", "Link", F=4, A=lambda pdf: action(pdf, "GoTo", D=Array([0, Name.Fit])))

    def chain(pdf):
        first = action(pdf, "Launch", F=String("a.exe"))
        second = action(pdf, "Hide", T=String("x"), Next=first)
        first.Next = second
        return first
    annotated(folder, "link_next_loop.pdf", "Link", F=4, A=chain)

    # Appearances placed on the rectangle (the profile's resolution checks see the
    # placement): 300 dpi as made, once with a Matrix the placement undoes; 600 dpi on a
    # rectangle half as wide.
    placed(folder, "ap_placed.pdf", (20, 20, 92, 92), (0, 0, 1, 1), b"q 1 0 0 1 0 0 cm /Im Do Q\n")
    placed(folder, "ap_placed_matrix.pdf", (20, 20, 92, 92), (0, 0, 0.5, 0.5), b"q 0.5 0 0 0.5 0 0 cm /Im Do Q\n",
           matrix=[2, 0, 0, 2, 0, 0])
    placed(folder, "ap_placed_small.pdf", (20, 20, 56, 56), (0, 0, 1, 1), b"q 1 0 0 1 0 0 cm /Im Do Q\n")
    # Links only (with a null entry), and links beside a square.
    placed(folder, "ap_placed_small_links.pdf", (20, 20, 56, 56), (0, 0, 1, 1), b"q 1 0 0 1 0 0 cm /Im Do Q\n",
           subtypes=("Link", None, "Link"))
    placed(folder, "ap_placed_small_mixed.pdf", (20, 20, 56, 56), (0, 0, 1, 1), b"q 1 0 0 1 0 0 cm /Im Do Q\n",
           subtypes=("Link", "Square", "Link"))
    # NoRotate on a page turned by 90: the form turns about the rectangle's upper-left corner.
    placed(folder, "ap_placed_turned.pdf", (20, 20, 92, 164), (0, 0, 1, 2), b"q 1 0 0 2 0 0 cm /Im Do Q\n",
           flags=4 | 16, rotate=90)
    placed(folder, "ap_placed_upright.pdf", (20, 20, 92, 164), (0, 0, 1, 2), b"q 1 0 0 2 0 0 cm /Im Do Q\n",
           rotate=90)
    gs_appearance(folder, "widget_dr_gs.pdf", True)
    gs_appearance(folder, "square_dr_gs.pdf", False)

    # The appearance pass of prepare to convert.
    without_appearance(folder, "pass_square.pdf", "Square")
    without_appearance(folder, "pass_movie.pdf", "Movie")
    without_appearance(folder, "pass_movie_direct.pdf", "Movie", direct=True)
    without_appearance(folder, "pass_movie_hidden.pdf", "Movie", flags=4 | 2)
    without_appearance(folder, "pass_movie_zero.pdf", "Movie", rect=(0, 0, 0, 0))
    without_appearance(folder, "pass_link.pdf", "Link")

    # A text field with an appearance: made again only when the form asks for it.
    for name, need in (("pass_textfield.pdf", False), ("pass_textfield_need.pdf", True)):
        d = Doc("rgb")
        helv = d.pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                              Encoding=Name.WinAnsiEncoding))
        w = d.pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([10, 10, 110, 30]), F=4,
                                           FT=Name.Tx, T=String("t"), V=String("abc"), DA=String("/Helv 10 Tf 0 g"),
                                           AP=Dictionary(N=appearance(d.pdf))))
        d.page.Annots = Array([w])
        d.pdf.Root.AcroForm = Dictionary(Fields=Array([w]), NeedAppearances=need,
                                         DR=Dictionary(Font=Dictionary(Helv=helv)), DA=String("/Helv 10 Tf 0 g"))
        d.content(b"0 0 1 1 re f\n")
        d.save(folder, name)

    # Optional content of an annotation: a group and a membership dictionary naming two.
    annotated(folder, "oc_group.pdf", "Square", F=4, OC=lambda pdf: pdf.make_indirect(
        Dictionary(Type=Name.OCG, Name=String("g"))))
    annotated(folder, "oc_membership.pdf", "Square", F=4, OC=lambda pdf: Dictionary(
        Type=Name.OCMD, OCGs=Array([pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String(n))) for n in "ab"])))

    # Additional actions of an annotation, a page and the catalog.
    annotated(folder, "link_aa.pdf", "Link", F=4, AA=lambda pdf: Dictionary(
        E=action(pdf, "JavaScript", JS=String("1")), X=action(pdf, "Launch", F=String("a.exe")),
        PO=action(pdf, "URI", URI=String("https://example.org/"))))
    d = Doc("rgb")
    d.page.AA = Dictionary(O=action(d.pdf, "Named", N=Name.Print))
    d.pdf.Root.AA = Dictionary(WC=action(d.pdf, "JavaScript", JS=String("1")))
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, "page_catalog_aa.pdf")

    def chain3(pdf):
        third = action(pdf, "Named", N=Name.NextPage)
        second = action(pdf, "GoTo", D=String("dest"), Next=third)
        return action(pdf, "URI", URI=String("https://example.org/"), Next=second)
    annotated(folder, "link_chain3.pdf", "Link", F=4, A=chain3)

    # The source of ghostscript's PDF/A-2 output: a link with a URI action, a text
    # annotation and a square with an appearance painting an image.
    d = Doc("rgb")
    form = Stream(d.pdf, b"q 10 0 0 10 0 0 cm /Im Do Q 0 0 1 RG 0 0 10 10 re S\n")
    form.Type, form.Subtype, form.BBox = Name.XObject, Name.Form, Array([0, 0, 10, 10])
    form.Resources = Dictionary(XObject=Dictionary(Im=image(d.pdf, 20, 20)))
    d.page.Annots = Array([
        d.pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([10, 10, 90, 30]), F=4,
                                       Border=Array([0, 0, 0]),
                                       A=action(d.pdf, "URI", URI=String("https://example.org/")))),
        d.pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([100, 100, 120, 120]), F=4,
                                       Contents=String("note"), AP=Dictionary(N=appearance(d.pdf)))),
        d.pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=Array([40, 120, 80, 160]), F=4,
                                       C=Array([0, 0, 1]), AP=Dictionary(N=d.pdf.make_indirect(form)))),
    ])
    d.content(b"0 0 1 rg 10 40 80 5 re f\n")
    d.save(folder, "gs_annot_source.pdf")
    with open(os.path.join(folder, "pdfa_def_rgb.ps"), "w") as out:
        out.write("%!\n/ICCProfile (/usr/share/color/icc/sRGB.icc) def\n"
                  "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                  "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
                  "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                  "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                  "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}"
                  " /OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                  "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n")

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
