#!/usr/bin/python3
"""Writes the documents the file converter's tests convert:

plain.pdf        pikepdf: one page of vector drawing, no fonts
text.pdf         reportlab: one page of Helvetica text (untagged, standard fonts)
tagged.pdf       pikepdf: plain.pdf with a StructTreeRoot and MarkInfo Marked true
tagged_badlang.pdf
                 tagged.pdf with Lang values that are no language identifiers: en/GB in
                 the catalog, 15-HR in the paragraph, de_AT in a Span of the content
tagged_badtags.pdf
                 tagged.pdf with Lang values of letters and digits that parse as no tag
badtypes.pdf     catalog entries of another type, an output intent over an input profile
                 and a type 5 halftone whose spot colorant has no transfer function
tagged_empty_parents.pdf
                 pikepdf: a tagged page whose content is all artifact, under a structure
                 tree whose ParentTree is empty
inner_a1b.pdf    ghostscript -dPDFA=1 of an RGB text page with an sRGB output intent
inner_a2b.pdf    the same with -dPDFA=2
inner_a3b.pdf    the same with -dPDFA=3
secret.pdf       plain.pdf encrypted with the user password "inner"
photo.jpg        Pillow: a small JPEG file
mixed.pdf        one page, an EmbeddedFiles tree holding the files above (and data.xml,
                 zugferd-invoice.xml, ZUGFeRD-invoice.xml), inner_a2b.pdf with a Params
                 CheckSum, inner_a3b.pdf under a name tree Kid of its own
af.pdf           three pages; the catalog's AF lists three file specs named dup.pdf
                 (each embedding inner_a2b.pdf), page 2's AF one named page.pdf, an image
                 with AF, a FileAttachment annotation; file specs with only UF, with DOS
                 and UF, a bad AFRelationship and one with a four-character prefix
nest8.pdf        a PDF that embeds a PDF that embeds ... eight levels of embedded files
nest9.pdf        the same nine levels deep
bomb.pdf         one embedded "bomb.pdf" whose Flate data decodes to 16 MiB after a PDF
                 header, and "zeros.bin" of 16 MiB zeros without one
cycle.pdf        an EmbeddedFiles tree whose Kid lists the root again
intent.pdf       an output intent with none of OutputConditionIdentifier and Info;
intent_info.pdf  one with Info; intent_empty.pdf one with an empty OutputConditionIdentifier
invoice.xml      a small Factur-X style invoice
transparent.pdf  one page filled through an ExtGState with ca 0.5 (PDF/A-1 cannot hold it)
unmapped.pdf     one page showing code 65 of a Helvetica font whose Differences name it /gfoo
                 (a real glyph name without a Unicode value), no ToUnicode
symbol.pdf       the same code of a font whose descriptor says Symbolic (no installed font
                 of its name): a symbol font's unmapped code

    /usr/bin/python3 pdffileconverter_fixtures.py <folder>
"""
import io
import os
import subprocess
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream, String


def one_page(pdf, content=b"0 0 1 rg 10 10 100 100 re f\n"):
    page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]),
                      Contents=pdf.make_indirect(Stream(pdf, content)), Resources=Dictionary())
    pdf.pages.append(pikepdf.Page(page))


def plain_pdf(path):
    pdf = Pdf.new()
    one_page(pdf)
    pdf.save(path)


def text_pdf(path):
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfgen import canvas

    c = canvas.Canvas(path, pagesize=A4)
    c.setFont("Helvetica", 14)
    c.drawString(72, 760, "An inner file of the file converter fixtures")
    c.showPage()
    c.save()


ICC = "/usr/share/color/icc"


def ghostscript(folder, part):
    """An RGB text page through ghostscript's PDF/A output with an sRGB output intent."""
    ps = os.path.join(folder, "page.ps")
    if not os.path.exists(ps):
        with open(ps, "wb") as f:
            f.write(b"%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                    b"0 0 0.6 setrgbcolor /Helvetica findfont 14 scalefont setfont 20 150 moveto (Inner page) show\n"
                    b"0.2 0.4 0.8 setrgbcolor 20 20 moveto 120 80 lineto 200 30 lineto closepath fill\n"
                    b"showpage\n")
        with open(os.path.join(folder, "pdfa_def.ps"), "w") as f:
            f.write("%%!\n/ICCProfile (%s/sRGB.icc) def\n"
                    "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                    "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
                    "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                    "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                    "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}"
                    " /OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                    "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n" % ICC)
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dPDFA=%d" % part, "-dPDFACompatibilityPolicy=1",
                    "-sColorConversionStrategy=RGB", "--permit-file-read=%s/" % ICC, "-sDEVICE=pdfwrite",
                    "-sOutputFile=" + os.path.join(folder, "inner_a%db.pdf" % part),
                    os.path.join(folder, "pdfa_def.ps"), ps],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tagged_pdf(path):
    pdf = Pdf.new()
    one_page(pdf, b"/P <</MCID 0>> BDC 0 0 1 rg 10 10 100 100 re f EMC\n")
    page = pdf.pages[0].obj
    page.StructParents = 0
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    para = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=doc, Pg=page, K=0))
    doc.K = Array([para])
    root.K = doc
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([para])])))
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en")
    pdf.save(path)


def tagged_badlang_pdf(path):
    pdf = Pdf.new()
    one_page(pdf, b"/P <</MCID 0>> BDC /Span <</Lang (de_AT)>> BDC 0 0 1 rg 10 10 100 100 re f EMC EMC\n")
    page = pdf.pages[0].obj
    page.StructParents = 0
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    para = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=doc, Pg=page, K=0,
                                        Lang=String("15-HR")))
    doc.K = Array([para])
    root.K = doc
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([para])])))
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en/GB")
    pdf.save(path)


def tagged_badtags_pdf(path):
    """Lang values of letters and digits that parse as no tag (en-12 in the catalog,
    de-419-419 in the paragraph, en-GB-x in a Span of the content, e in a second one);
    the paragraph's T is an integer and its Alt a name."""
    pdf = Pdf.new()
    one_page(pdf, b"/P <</MCID 0>> BDC /Span <</Lang (en-GB-x)>> BDC 0 0 1 rg 10 10 100 100 re f EMC "
                  b"/Span <</Lang (e)>> BDC 0 0 1 rg 20 20 10 10 re f EMC EMC\n")
    page = pdf.pages[0].obj
    page.StructParents = 0
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    para = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=doc, Pg=page, K=0,
                                        Lang=String("de-419-419"), T=5, Alt=Name.Picture))
    doc.K = Array([para])
    root.K = doc
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array([para])])))
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en-12")
    pdf.save(path)


def badtypes_pdf(path):
    """What no PDF/A keeps: catalog entries of another type (Metadata a dictionary, Lang a
    name, MarkInfo a Boolean, URI an integer), an output intent over an input (scnr)
    profile and an intent that is an integer, a type 5 halftone whose spot colorant has
    no transfer function, and page entries of another type (Metadata a dictionary, Tabs
    a string)."""
    pdf = Pdf.new()
    one_page(pdf, b"/G0 gs 0 0 1 rg 10 10 100 100 re f\n")
    screen = Dictionary(Type=Name.Halftone, HalftoneType=1, Frequency=60, Angle=45, SpotFunction=Name.Round)
    ht = Dictionary(Type=Name.Halftone, HalftoneType=5, Default=screen, Cyan=screen, Spot1=screen)
    pdf.pages[0].obj.Resources = Dictionary(ExtGState=Dictionary(G0=Dictionary(Type=Name.ExtGState, HT=ht)))
    pdf.pages[0].obj.Metadata = Dictionary(Type=Name.Metadata)
    pdf.pages[0].obj.Tabs = String("S")
    icc = read(ICC + "/sRGB.icc")
    icc = icc[:12] + b"scnr" + icc[16:]
    pdf.Root.OutputIntents = Array([pdf.make_indirect(Dictionary(
        Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("sRGB"),
        DestOutputProfile=pdf.make_indirect(Stream(pdf, icc, N=3)))), 5])
    pdf.Root.Metadata = Dictionary(Type=Name.Metadata, Subtype=Name.XML)
    pdf.Root.Lang = Name("/en")
    pdf.Root.MarkInfo = True
    pdf.Root.URI = 5
    pdf.save(path, fix_metadata_version=False)


def tagged_empty_parents_pdf(path):
    pdf = Pdf.new()
    one_page(pdf, b"/Artifact BMC 0 0 1 rg 10 10 100 100 re f EMC\n")
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root, K=Array([])))
    root.K = doc
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([])))
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en")
    pdf.save(path)


def ef_stream(pdf, data, subtype=None, params=None):
    s = Stream(pdf, data)
    s.Type = Name.EmbeddedFile
    if subtype:
        s.Subtype = Name("/" + subtype)
    if params is not None:
        s.Params = params
    return pdf.make_indirect(s)


def filespec(pdf, name, stream, extra=None):
    d = Dictionary(Type=Name.Filespec, F=String(name), UF=String(name), EF=Dictionary(F=stream, UF=stream))
    if extra:
        for k, v in extra.items():
            d["/" + k] = v
    return pdf.make_indirect(d)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mixed_pdf(out):
    pdf = Pdf.new()
    one_page(pdf)
    files = [
        ("inner_a1b.pdf", read(os.path.join(out, "inner_a1b.pdf")), "application/pdf", None),
        ("inner_a2b.pdf", read(os.path.join(out, "inner_a2b.pdf")), "application/pdf",
         Dictionary(CheckSum=String(b"0123456789abcdef"), Size=1)),
        ("plain.pdf", read(os.path.join(out, "plain.pdf")), None, Dictionary(Size=1)),
        ("secret.pdf", read(os.path.join(out, "secret.pdf")), "application/pdf", None),
        ("photo.jpg", read(os.path.join(out, "photo.jpg")), "image/jpeg", Dictionary(Size=1)),
        ("data.xml", b"<data/>\n", "text/xml", None),
        ("zugferd-invoice.xml", b"<old/>\n", "text/xml", None),
        ("ZUGFeRD-invoice.xml", b"<older/>\n", "text/xml", None),
    ]
    names = []
    for name, data, subtype, params in files:
        names += [String(name), filespec(pdf, name, ef_stream(pdf, data, subtype, params))]
    a3 = filespec(pdf, "inner_a3b.pdf", ef_stream(pdf, read(os.path.join(out, "inner_a3b.pdf")), "application/pdf"))
    kid1 = pdf.make_indirect(Dictionary(Names=Array(names), Limits=Array([String("ZUGFeRD-invoice.xml"),
                                                                         String("zugferd-invoice.xml")])))
    kid2 = pdf.make_indirect(Dictionary(Names=Array([String("inner_a3b.pdf"), a3]),
                                        Limits=Array([String("inner_a3b.pdf"), String("inner_a3b.pdf")])))
    pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Kids=Array([kid1, kid2])))
    pdf.save(os.path.join(out, "mixed.pdf"))


def af_pdf(out):
    pdf = Pdf.new()
    for _ in range(3):
        one_page(pdf)
    inner = read(os.path.join(out, "inner_a2b.pdf"))
    dups = [filespec(pdf, "dup.pdf", ef_stream(pdf, inner, "application/pdf"),
                     {"AFRelationship": Name.Data}) for _ in range(3)]
    pdf.Root.AF = Array(dups)
    page2 = pdf.pages[1].obj
    page2.AF = Array([filespec(pdf, "page.pdf", ef_stream(pdf, inner, "application/pdf"),
                               {"AFRelationship": Name("/ABCD_Special")})])
    # An image with an associated file, drawn on page 3.
    img = Stream(pdf, b"\x80" * 12)
    img.Type = Name.XObject
    img.Subtype = Name.Image
    img.Width = 2
    img.Height = 2
    img.ColorSpace = Name.DeviceRGB
    img.BitsPerComponent = 8
    img.AF = Array([filespec(pdf, "image.pdf", ef_stream(pdf, inner, "application/pdf"),
                             {"AFRelationship": Name.Bogus})])
    page3 = pdf.pages[2].obj
    page3.Resources = Dictionary(XObject=Dictionary(Im1=pdf.make_indirect(img)))
    page3.Contents = pdf.make_indirect(Stream(pdf, b"q 50 0 0 50 10 10 cm /Im1 Do Q\n"))
    # A file attachment annotation with a direct file spec naming only UF, and one
    # with DOS and UF.
    ap = pdf.make_indirect(Stream(pdf, b"0 0 1 rg 0 0 10 10 re f\n", Type=Name.XObject, Subtype=Name.Form,
                                  BBox=Array([0, 0, 10, 10]), Resources=Dictionary()))
    uf_only = Dictionary(Type=Name.Filespec, UF=String("only-uf.pdf"),
                         EF=Dictionary(F=ef_stream(pdf, inner, "application/pdf")))
    dos_uf = Dictionary(Type=Name.Filespec, DOS=String("DOSNAME.PDF"), UF=String("dos-uf.pdf"),
                        EF=Dictionary(F=ef_stream(pdf, inner, "application/pdf")))
    annots = []
    for i, fs in enumerate([uf_only, dos_uf]):
        annots.append(pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.FileAttachment,
                                                   Rect=Array([10 + 20 * i, 150, 20 + 20 * i, 160]), F=4,
                                                   FS=fs, Contents=String("attachment"),
                                                   AP=Dictionary(N=ap))))
    pdf.pages[0].obj.Annots = Array(annots)
    pdf.save(os.path.join(out, "af.pdf"))


def nest_pdf(out, levels, path):
    data = read(os.path.join(out, "plain.pdf"))
    for level in range(1, levels + 1):
        pdf = Pdf.new()
        one_page(pdf)
        name = "level%d.pdf" % (level - 1)
        spec = filespec(pdf, name, ef_stream(pdf, data, "application/pdf"))
        pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array([String(name), spec])))
        buf = io.BytesIO()
        pdf.save(buf)
        data = buf.getvalue()
    with open(path, "wb") as f:
        f.write(data)


def bomb_pdf(out):
    pdf = Pdf.new()
    one_page(pdf)
    size = 16 << 20
    packed = zlib.compress(b"%PDF-1.4\n" + b"\0" * size, 9)
    bomb = Stream(pdf, packed)
    bomb.Filter = Name.FlateDecode
    bomb.Type = Name.EmbeddedFile
    bomb.Subtype = Name("/application/pdf")
    zeros = Stream(pdf, zlib.compress(b"\0" * size, 9))
    zeros.Filter = Name.FlateDecode
    zeros.Type = Name.EmbeddedFile
    names = [String("bomb.pdf"), filespec(pdf, "bomb.pdf", pdf.make_indirect(bomb)),
             String("zeros.pdf"), filespec(pdf, "zeros.pdf", pdf.make_indirect(zeros))]
    pdf.Root.Names = Dictionary(EmbeddedFiles=Dictionary(Names=Array(names)))
    pdf.save(os.path.join(out, "bomb.pdf"))


def cycle_pdf(out):
    pdf = Pdf.new()
    one_page(pdf)
    inner = read(os.path.join(out, "inner_a2b.pdf"))
    leaf = pdf.make_indirect(Dictionary(Names=Array([String("kept.pdf"),
                                                     filespec(pdf, "kept.pdf", ef_stream(pdf, inner,
                                                                                         "application/pdf"))])))
    root = pdf.make_indirect(Dictionary())
    middle = pdf.make_indirect(Dictionary(Kids=Array([leaf, root])))
    root.Kids = Array([middle, root])
    pdf.Root.Names = Dictionary(EmbeddedFiles=root)
    pdf.save(os.path.join(out, "cycle.pdf"))


def intent_pdf(out):
    pdf = Pdf.new()
    one_page(pdf)
    icc = None
    for candidate in ["/usr/share/color/icc/ghostscript/srgb.icc", "/usr/share/color/icc/sRGB.icc",
                      "/usr/share/ghostscript/iccprofiles/srgb.icc"]:
        if os.path.exists(candidate):
            icc = read(candidate)
            break
    # One file per intent: only the first usable intent of a file reaches the output.
    for name, extra in [("intent.pdf", {}), ("intent_info.pdf", {"Info": String("Printing press 7")}),
                        ("intent_empty.pdf", {"OutputConditionIdentifier": String("")})]:
        d = Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1)
        if icc:
            d.DestOutputProfile = pdf.make_indirect(Stream(pdf, icc, N=3))
        for k, v in extra.items():
            d["/" + k] = v
        pdf.Root.OutputIntents = Array([pdf.make_indirect(d)])
        pdf.save(os.path.join(out, name))


def transparent_pdf(path):
    pdf = Pdf.new()
    one_page(pdf, b"/G1 gs 0 0 1 rg 10 10 100 100 re f\n")
    pdf.pages[0].obj.Resources = Dictionary(ExtGState=Dictionary(G1=Dictionary(Type=Name.ExtGState, ca=0.5)))
    pdf.save(path)


def unmapped_pdf(path, base=Name.Helvetica):
    pdf = Pdf.new()
    one_page(pdf, b"BT /F1 24 Tf 20 100 Td (A) Tj ET\n")
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=base,
                                        Encoding=Dictionary(Type=Name.Encoding, BaseEncoding=Name.WinAnsiEncoding,
                                                            Differences=Array([65, Name("/gfoo")]))))
    if base != Name.Helvetica:
        font.FontDescriptor = pdf.make_indirect(Dictionary(
            Type=Name.FontDescriptor, FontName=base, Flags=4, FontBBox=Array([0, 0, 1000, 1000]), ItalicAngle=0,
            Ascent=800, Descent=-200, CapHeight=700, StemV=80))
        font.FirstChar = 65
        font.LastChar = 65
        font.Widths = Array([600])
    pdf.pages[0].obj.Resources = Dictionary(Font=Dictionary(F1=font))
    pdf.save(path)


INVOICE = b"""<?xml version="1.0" encoding="UTF-8"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"
 xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100">
<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter>
<ram:ID>urn:factur-x.eu:1p0:minimum</ram:ID>
</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>
<rsm:ExchangedDocument><ram:ID>INV-1</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument>
</rsm:CrossIndustryInvoice>
"""


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    plain_pdf(os.path.join(out, "plain.pdf"))
    text_pdf(os.path.join(out, "text.pdf"))
    tagged_pdf(os.path.join(out, "tagged.pdf"))
    tagged_empty_parents_pdf(os.path.join(out, "tagged_empty_parents.pdf"))
    tagged_badlang_pdf(os.path.join(out, "tagged_badlang.pdf"))
    tagged_badtags_pdf(os.path.join(out, "tagged_badtags.pdf"))
    badtypes_pdf(os.path.join(out, "badtypes.pdf"))
    for part in (1, 2, 3):
        ghostscript(out, part)
    with pikepdf.open(os.path.join(out, "plain.pdf")) as pdf:
        pdf.save(os.path.join(out, "secret.pdf"), encryption=pikepdf.Encryption(user="inner", owner="owner"))
    from PIL import Image

    Image.new("RGB", (16, 16), (200, 10, 10)).save(os.path.join(out, "photo.jpg"), format="JPEG")
    mixed_pdf(out)
    af_pdf(out)
    nest_pdf(out, 8, os.path.join(out, "nest8.pdf"))
    nest_pdf(out, 9, os.path.join(out, "nest9.pdf"))
    bomb_pdf(out)
    cycle_pdf(out)
    intent_pdf(out)
    transparent_pdf(os.path.join(out, "transparent.pdf"))
    unmapped_pdf(os.path.join(out, "unmapped.pdf"))
    unmapped_pdf(os.path.join(out, "symbol.pdf"), Name("/QxSymbolic"))
    with open(os.path.join(out, "invoice.xml"), "wb") as f:
        f.write(INVOICE)


if __name__ == "__main__":
    main()
