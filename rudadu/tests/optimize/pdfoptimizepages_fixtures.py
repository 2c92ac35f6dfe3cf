#!/usr/bin/python3
# Inputs of the optimizer's page and catalog tests, written with pikepdf into the folder
# given:
#   inherit.pdf   two pages under a node holding MediaBox, CropBox and Rotate; the first
#                 has resources of its own, the second none anywhere;
#   annots.pdf    two pages (the second turned 90 degrees) with content and a hidden
#                 square, two visible squares (one placed without a matrix, one moved),
#                 a link, a text field widget, a signed and an unsigned signature widget,
#                 each with its appearance (and a graphics state of its own); the form
#                 lists the three fields;
#   sigonly.pdf   a page with one signed signature field, the form listing only it;
#   sigxfa.pdf    the same with an XFA entry in the form;
#   catalog.pdf   outlines with structure references, a structure tree with MarkInfo,
#                 page StructParents and Tabs /S, piece info on catalog and page, a thread
#                 with its bead, names with Dests and an entry after it, output intents,
#                 spider info, a thumbnail, XMP on the catalog and the page, an Info
#                 dictionary with Title, Producer and ModDate.
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, Stream, String

out = sys.argv[1]

XMP = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Catalog test</rdf:li></rdf:Alt></dc:title>
   <xmpMM:InstanceID>uuid:6f1c0d2e-7d3b-4c55-9a57-0c1c2a1d9e01</xmpMM:InstanceID>
   <xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource">
    <stEvt:action>created</stEvt:action>
    <stEvt:when>2020-01-01T00:00:00Z</stEvt:when>
   </rdf:li></rdf:Seq></xmpMM:History>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""


def form(pdf, content, bbox, resources=None):
    s = Stream(pdf, content)
    s.Type = Name.XObject
    s.Subtype = Name.Form
    s.BBox = Array(bbox)
    if resources is not None:
        s.Resources = resources
    return pdf.make_indirect(s)


def helvetica(pdf):
    return pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))


def inherit():
    pdf = pikepdf.new()
    for _ in range(2):
        pdf.add_blank_page()
    root = pdf.Root.Pages
    root.MediaBox = Array([0, 0, 300, 400])
    root.CropBox = Array([10, 10, 290, 390])
    root.Rotate = 90
    for p in pdf.pages:
        for k in ("/MediaBox", "/CropBox", "/Rotate", "/Resources"):
            if k in p.obj:
                del p.obj[k]
    pdf.pages[0].obj.Resources = Dictionary(Font=Dictionary(F1=helvetica(pdf)))
    pdf.pages[0].obj.Contents = pdf.make_stream(b"BT /F1 20 Tf 50 50 Td (Inherited) Tj ET")
    pdf.save(out + "/inherit.pdf")


def signature_value(pdf):
    return pdf.make_indirect(Dictionary(Type=Name.Sig, Filter=Name("/Adobe.PPKLite"),
                                        SubFilter=Name("/adbe.pkcs7.detached"),
                                        ByteRange=Array([0, 10, 20, 10]), Contents=String(b"\x00" * 64)))


def annotation_page(pdf, font, fields, rotate):
    content = b"0.8 0.8 1 rg 20 20 560 300 re f 0 g BT /F1 18 Tf 40 700 Td (Page with annotations) Tj ET"
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 612, 792]),
                                   Resources=Dictionary(Font=Dictionary(F1=font)),
                                   Contents=pdf.make_stream(content)))
    if rotate:
        page.obj.Rotate = rotate
    pdf.pages.append(page)
    page = pdf.pages[-1]
    annots = []

    def annot(subtype, rect, ap_content, **extra):
        w = rect[2] - rect[0]
        h = rect[3] - rect[1]
        # A graphics state of each appearance's own: only the flattened form reaches it.
        gs = pdf.make_indirect(Dictionary(Type=Name.ExtGState, ca=1, CA=1))
        ap = form(pdf, b"/GS0 gs " + ap_content, [0, 0, w, h],
                  Dictionary(Font=Dictionary(Helv=font), ExtGState=Dictionary(GS0=gs)))
        a = Dictionary(Type=Name.Annot, Subtype=subtype, Rect=Array(rect), F=4, P=page.obj,
                       AP=Dictionary(N=ap))
        for k, v in extra.items():
            a[Name("/" + k)] = v
        a = pdf.make_indirect(a)
        annots.append(a)
        return a

    annot(Name.Square, [300, 400, 360, 460], b"1 0 0 rg 0 0 60 60 re f", F=2, NM=String("hidden"))
    # Rect at the origin with a box of the same size: drawn without a matrix.
    annot(Name.Square, [0, 0, 50, 40], b"0 0.6 0 rg 0 0 50 40 re f", NM=String("origin"))
    annot(Name.Square, [100, 400, 180, 460], b"0 0 1 rg 5 5 70 50 re f", NM=String("square"))
    annot(Name.Link, [100, 500, 250, 530], b"1 0.5 0 rg 0 0 150 30 re f",
          A=Dictionary(S=Name.URI, URI=String("https://example.invalid/")), NM=String("link"))
    tx = annot(Name.Widget, [300, 500, 500, 530], b"/Tx BMC q BT /Helv 14 Tf 0 g 4 8 Td (Field) Tj ET Q EMC",
               FT=Name.Tx, T=String("name%d" % len(fields)), V=String("Field"), DA=String("/Helv 14 Tf 0 g"))
    signed = annot(Name.Widget, [100, 600, 250, 650], b"0.5 g 0 0 150 50 re f", FT=Name.Sig,
                   T=String("signed%d" % len(fields)), V=signature_value(pdf))
    unsigned = annot(Name.Widget, [300, 600, 450, 650], b"0.3 0.3 0.3 RG 2 w 1 1 148 48 re S", FT=Name.Sig,
                     T=String("unsigned%d" % len(fields)))
    page.obj.Annots = Array(annots)
    fields.extend([tx, signed, unsigned])


def annotations():
    pdf = pikepdf.new()
    font = helvetica(pdf)
    fields = []
    annotation_page(pdf, font, fields, 0)
    annotation_page(pdf, font, fields, 90)
    pdf.Root.AcroForm = Dictionary(Fields=Array(fields), SigFlags=3, DR=Dictionary(Font=Dictionary(Helv=font)),
                                   DA=String("/Helv 0 Tf 0 g"))
    pdf.save(out + "/annots.pdf")


def signature_only(xfa):
    pdf = pikepdf.new()
    pdf.add_blank_page()
    page = pdf.pages[0]
    ap = form(pdf, b"0.5 g 0 0 150 50 re f", [0, 0, 150, 50])
    w = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, Rect=Array([100, 600, 250, 650]), F=4,
                                     FT=Name.Sig, T=String("signed"), V=signature_value(pdf), P=page.obj,
                                     AP=Dictionary(N=ap)))
    page.obj.Annots = Array([w])
    pdf.Root.AcroForm = Dictionary(Fields=Array([w]), SigFlags=3)
    if xfa:
        pdf.Root.AcroForm.XFA = pdf.make_stream(b"<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'/>")
    pdf.save(out + ("/sigxfa.pdf" if xfa else "/sigonly.pdf"))


def catalog():
    pdf = pikepdf.new()
    pdf.add_blank_page()
    page = pdf.pages[0]
    page.obj.Contents = pdf.make_stream(b"/P <</MCID 0>> BDC 0 0 1 rg 10 10 100 100 re f EMC")
    page.obj.StructParents = 0
    page.obj.Tabs = Name.S
    page.obj.PieceInfo = Dictionary(App=Dictionary(LastModified=String("D:20200101"), Private=1))
    page.obj.Thumb = pdf.make_stream(b"\x00" * 4, Width=2, Height=2, ColorSpace=Name.DeviceGray, BitsPerComponent=8)
    page.obj.Metadata = pdf.make_stream(b"<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", Type=Name.Metadata,
                                        Subtype=Name.XML)
    elem = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, Pg=page.obj, K=0))
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot, K=Array([elem]),
                                        ParentTree=Dictionary(Nums=Array([0, Array([elem])]))))
    elem.P = root
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    item = pdf.make_indirect(Dictionary(Title=String("Item"), SE=elem,
                                        Dest=Array([page.obj, Name.XYZ, 0, 792, 0])))
    outlines = pdf.make_indirect(Dictionary(Type=Name.Outlines, First=item, Last=item, Count=1))
    item.Parent = outlines
    pdf.Root.Outlines = outlines
    pdf.Root.PieceInfo = Dictionary(App=Dictionary(LastModified=String("D:20200101"), Private=2))
    pdf.Root.SpiderInfo = Dictionary(V=1.0)
    thread = pdf.make_indirect(Dictionary(Type=Name.Thread, I=Dictionary(Title=String("Article"))))
    bead = pdf.make_indirect(Dictionary(Type=Name.Bead, T=thread, P=page.obj, R=Array([0, 0, 100, 100])))
    bead.N = bead
    bead.V = bead
    thread.F = bead
    pdf.Root.Threads = Array([thread])
    page.obj.B = Array([bead])
    pdf.Root.Names = Dictionary(Dests=Dictionary(Names=Array([String("d1"), Array([page.obj, Name.Fit])])),
                                JavaScript=Dictionary(Names=Array([])))
    icc = pdf.make_stream(open("/usr/share/color/icc/sRGB.icc", "rb").read(), N=3) \
        if __import__("os").path.exists("/usr/share/color/icc/sRGB.icc") else pdf.make_stream(b"", N=3)
    pdf.Root.OutputIntents = Array([Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFX,
                                               OutputConditionIdentifier=String("sRGB"), DestOutputProfile=icc)])
    pdf.Root.Lang = String("en")
    # A packet with a media-management history, which the output continues.
    pdf.Root.Metadata = pdf.make_stream(XMP.encode("utf-8"), Type=Name.Metadata, Subtype=Name.XML)
    pdf.docinfo = pdf.make_indirect(Dictionary(Title=String("Catalog test"), Producer=String("fixtures"),
                                               ModDate=String("D:20200101000000Z")))
    pdf.save(out + "/catalog.pdf")


inherit()
annotations()
signature_only(False)
signature_only(True)
catalog()
