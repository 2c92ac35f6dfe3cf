#!/usr/bin/python3
"""Writes the documents the converter's optional-content, structure, thread and metadata
tests convert:

oc2.pdf          four groups drawn on the page; D without Name, OFF [g2 g3], an Order with a
                 label and a nested array that leaves out g3 and g4, AS with a View usage
                 (g3 ViewState ON), RBGroups [g3 g4], Locked [g1]; Configs: "Alt" (empty AS and
                 Order), a second "Alt", one without Name, one named "Default"
oc1.pdf          eight groups drawn as coloured bars: A on, B off, C off and locked, D on and
                 E off in a radio-button group, F and G off in another, H off and locked but
                 shown by its View usage
oc1_expected.pdf oc1.pdf with the states PDF/A-1 settles on (OFF [C E G], nothing locked)
tagged.pdf       a tagged page: Document (no Type) with P, a custom Footnote, a type Foo without
                 role mapping, types in a role-map cycle and chain, THead, an element under two
                 parents, a direct element with kids, OBJR to the page's link and to an
                 annotation on no page, MCR with Stm to a drawn form, to an unused form and
                 without Stm, a kid of Type Foo, a name kid, Ref, a UTF-8 Alt, element
                 metadata, a key that is no UTF-8, an ancestor as kid; ParentTree, a form with StructParents 7 (no entry), an image with
                 StructParent 0 (an array entry); MarkInfo with Marked and Suspects
tagged_clean.pdf a tagged page whose tree the validation accepts: a P and a Link with its OBJR
deep.pdf         a chain of 100000 nested structure elements under a root whose Type is /Foo
threads.pdf      two pages; thread T1 with a ring of three beads (page 1 lists the second bead
                 first), an I dictionary and metadata that is no XML, listed twice in Threads; thread T2 with an open
                 chain of two beads
threads_deep.pdf 5000 threads, the bead of each naming the next thread as its own
meta.pdf         four pages: page 1 metadata with deprecated xpacket attributes, page 2 metadata
                 that is no XML, page 3 Metadata a dictionary, page 4 metadata whose extension
                 schema names an undefined value type; a form with valid metadata

    /usr/bin/python3 pdfdoccopier_struct_fixtures.py <folder>
"""
import os
import sys

from pikepdf import Array, Dictionary, Name, Pdf, String

XMP_BODY = (
    '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
    '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">%s</rdf:li></rdf:Alt></dc:title>'
    '</rdf:Description></rdf:RDF></x:xmpmeta>')


def xmp(title, header='begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"'):
    return ('<?xpacket %s?>\n' % header + XMP_BODY % title + '\n<?xpacket end="w"?>').encode("utf-8")


def new_page(pdf, content, resources=None, **entries):
    page = pdf.make_indirect(Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 300, 300]), **entries))
    page.Contents = pdf.make_stream(content)
    page.Resources = resources if resources is not None else Dictionary()
    pdf.Root.Pages.Kids.append(page)
    pdf.Root.Pages.Count = len(pdf.Root.Pages.Kids)
    page.Parent = pdf.Root.Pages
    return page


def group(pdf, name, **entries):
    return pdf.make_indirect(Dictionary(Type=Name.OCG, Name=String(name), **entries))


def oc_page(pdf, groups):
    """A page with one coloured bar per group, each inside its own /OC block."""
    props = Dictionary()
    ops = []
    colours = ["1 0 0", "0 1 0", "0 0 1", "1 1 0", "1 0 1", "0 1 1", "0.5 0.5 0.5"]
    for i, g in enumerate(groups):
        props[Name("/oc%d" % i)] = g
        ops.append("/OC /oc%d BDC %s rg %d 20 28 260 re f EMC" % (i, colours[i % len(colours)], 10 + 35 * i))
    return new_page(pdf, ("\n".join(ops) + "\n").encode(), Dictionary(Properties=props))


def oc2_pdf(folder):
    pdf = Pdf.new()
    g = [group(pdf, "g%d" % (i + 1)) for i in range(4)]
    g[2].Usage = Dictionary(View=Dictionary(ViewState=Name.ON))
    g[1].Usage = Dictionary(View=Dictionary(ViewState=Name.OFF))
    oc_page(pdf, g)
    usage = Dictionary(Event=Name.View, OCGs=Array([g[2]]), Category=Array([Name.View]))
    default = Dictionary(OFF=Array([g[1], g[2]]), Order=Array([g[0], String("Label"), Array([g[1]])]),
                         AS=Array([usage]), RBGroups=Array([Array([g[2], g[3]])]), Locked=Array([g[0]]))
    alt = pdf.make_indirect(Dictionary(Name=String("Alt"), AS=Array([]), Order=Array([]), OFF=Array([g[0]])))
    alt2 = Dictionary(Name=String("Alt"), OFF=Array([g[1]]))
    nameless = Dictionary(OFF=Array([g[3]]))
    named_default = Dictionary(Name=String("Default"))
    empty_name = Dictionary(Name=String(""))
    pdf.Root.OCProperties = Dictionary(OCGs=Array(g), D=default,
                                       Configs=Array([alt, alt2, nameless, named_default, empty_name]))
    pdf.save(os.path.join(folder, "oc2.pdf"))


def oc1_pdf(folder, expected):
    pdf = Pdf.new()
    g = [group(pdf, n) for n in "ABCDEFGH"]
    oc_page(pdf, g)
    if expected:
        default = Dictionary(OFF=Array([g[2], g[4], g[6]]))
    else:
        g[7].Usage = Dictionary(View=Dictionary(ViewState=Name.ON))
        usage = Dictionary(Event=Name.View, OCGs=Array([g[7]]), Category=Array([Name.View]))
        default = Dictionary(OFF=Array([g[1], g[2], g[4], g[5], g[6], g[7]]), Locked=Array([g[2], g[7]]),
                             RBGroups=Array([Array([g[3], g[4]]), Array([g[5], g[6]])]), AS=Array([usage]))
    pdf.Root.OCProperties = Dictionary(OCGs=Array(g), D=default)
    pdf.save(os.path.join(folder, "oc1_expected.pdf" if expected else "oc1.pdf"))


def tagged_pdf(folder):
    pdf = Pdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    drawn = pdf.make_stream(b"/P <</MCID 0>> BDC 0 0 1 rg 0 0 10 10 re f EMC\n")
    drawn.Type = Name.XObject
    drawn.Subtype = Name.Form
    drawn.BBox = Array([0, 0, 10, 10])
    drawn.StructParents = 7
    unused = pdf.make_stream(b"0 0 10 10 re f\n")
    unused.Type = Name.XObject
    unused.Subtype = Name.Form
    unused.BBox = Array([0, 0, 10, 10])
    image = pdf.make_stream(b"\xff\x00\xff\x00")
    image.Type = Name.XObject
    image.Subtype = Name.Image
    image.Width = 2
    image.Height = 2
    image.ColorSpace = Name.DeviceGray
    image.BitsPerComponent = 8
    image.StructParent = 0
    texts = ["Heading text", "Footnote text", "Foo text", "Cycle one", "Cycle two", "Chain text",
             "Shared text", "Direct kid", "Head cell", "No stm"]
    ops = []
    for i, t in enumerate(texts):
        ops.append("/Span <</MCID %d>> BDC BT /F1 10 Tf 20 %d Td (%s) Tj ET EMC" % (i, 280 - 20 * i, t))
    ops.append("q 20 0 0 20 200 20 cm /Im1 Do Q q 1 0 0 1 200 60 cm /Fm1 Do Q")
    page = new_page(pdf, ("\n".join(ops) + "\n").encode(),
                    Dictionary(Font=Dictionary(F1=font), XObject=Dictionary(Im1=image, Fm1=drawn)),
                    StructParents=0)
    link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([20, 20, 120, 40]),
                                        Border=Array([0, 0, 0]), StructParent=1, F=4))
    page.Annots = Array([link])
    stray = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=Array([0, 0, 10, 10])))

    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(S=Name.Document, P=root))

    def elem(s, kids, parent=doc, **entries):
        e = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name(s), P=parent, Pg=page, **entries))
        e.K = kids
        return e

    meta = pdf.make_stream(xmp("Element"))
    meta.Type = Name.Metadata
    meta.Subtype = Name.XML
    p = elem("/P", 0, Alt=String("\ufeffCaf\u00e9".encode("utf-8")), Metadata=meta)
    footnote = elem("/Footnote", 1)
    footnote[Name("/Caf#E9")] = 1
    foo = elem("/Foo", 2, Ref=Array([]))
    cyc1 = elem("/Cyc1", 3)
    cyc2 = elem("/Cyc2", 4)
    mid = elem("/Mid", 5)
    shared = elem("/Span", 6)
    sect_a = elem("/Sect", Array([shared]))
    sect_b = elem("/Sect", Array([shared, Name.Bogus, String("str"),
                                  Dictionary(Type=Name.Foo, K=1)]))
    direct = Dictionary(S=Name.Div, K=Array([elem("/Span", 7)]), Pg=page)
    thead = elem("/THead", 8)
    objr_link = Dictionary(Type=Name.OBJR, Obj=link, Pg=page)
    objr_stray = Dictionary(Type=Name.OBJR, Obj=stray)
    link_elem = elem("/Link", Array([objr_link, objr_stray]))
    stray_elem = elem("/Annot", objr_stray)
    mcr_form = Dictionary(Type=Name.MCR, Pg=page, Stm=drawn, MCID=0)
    mcr_unused = Dictionary(Type=Name.MCR, Pg=page, Stm=unused, MCID=0)
    mcr_plain = Dictionary(Type=Name.MCR, Pg=page, MCID=9)
    figure = elem("/Figure", Array([mcr_form, mcr_unused]))
    nostm = elem("/Chain2", mcr_plain)
    doc.K = Array([p, footnote, foo, cyc1, cyc2, mid, sect_a, sect_b, direct, thead, link_elem,
                   stray_elem, figure, nostm])
    root.K = doc
    # A kid that is an ancestor: the hierarchy would loop.
    nostm.K = Array([mcr_plain, doc])
    root.RoleMap = Dictionary(Cyc1=Name.Cyc2, Cyc2=Name.Cyc1, Mid=Name.Chain2)
    direct_kid = direct.K[0]
    by_mcid = [p, footnote, foo, cyc1, cyc2, mid, shared, direct_kid, thead, nostm]
    root.ParentTree = pdf.make_indirect(Dictionary(Nums=Array([0, Array(by_mcid), 1, link_elem])))
    root.ParentTreeNextKey = 2
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True, Suspects=False)
    pdf.Root.Lang = String("en")
    pdf.save(os.path.join(folder, "tagged.pdf"))


def tagged_clean_pdf(folder):
    """A tree the validation finds nothing wrong with: the run keeps it on its own."""
    pdf = Pdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica))
    page = new_page(pdf, b"/P <</MCID 0>> BDC BT /F1 10 Tf 20 200 Td (Clean text) Tj ET EMC\n",
                    Dictionary(Font=Dictionary(F1=font)), StructParents=0)
    link = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link, Rect=Array([20, 20, 120, 40]),
                                        Border=Array([0, 0, 0]), StructParent=1, F=4, Contents=String("Link")))
    page.Annots = Array([link])
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    para = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.P, P=doc, Pg=page, K=0))
    link_elem = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Link, P=doc, Pg=page,
                                             K=Dictionary(Type=Name.OBJR, Obj=link, Pg=page)))
    doc.K = Array([para, link_elem])
    root.K = Array([doc])
    root.ParentTree = Dictionary(Nums=Array([0, Array([para]), 1, link_elem]))
    root.ParentTreeNextKey = 2
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en")
    pdf.save(os.path.join(folder, "tagged_clean.pdf"))


def deep_pdf(folder, depth=100000):
    """Written by hand: pikepdf would take long over this many objects."""
    objects = {}
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R /MarkInfo << /Marked true >> >>"
    objects[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    objects[3] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> >>"
    objects[4] = b"<< /Type /Foo /K 5 0 R >>"
    first = 5
    for i in range(depth):
        n = first + i
        parent = 4 if i == 0 else n - 1
        kid = b" /K %d 0 R" % (n + 1) if i + 1 < depth else b""
        objects[n] = b"<< /Type /StructElem /S /Div /P %d 0 R%s >>" % (parent, kid)
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    count = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(os.path.join(folder, "deep.pdf"), "wb") as f:
        f.write(out)


def threads_pdf(folder):
    pdf = Pdf.new()
    p1 = new_page(pdf, b"0 0 1 rg 10 10 100 100 re f\n")
    p2 = new_page(pdf, b"1 0 0 rg 10 10 100 100 re f\n")
    meta = pdf.make_stream(b"not xml at all")
    meta.Type = Name.Metadata
    meta.Subtype = Name.XML
    t1 = pdf.make_indirect(Dictionary(Type=Name.Thread, I=Dictionary(Title=String("Ring")), Metadata=meta))
    t2 = pdf.make_indirect(Dictionary(Type=Name.Thread))
    b = [pdf.make_indirect(Dictionary(Type=Name.Bead, T=t1, P=pg, R=Array([0, 0, 50, 50 + i])))
         for i, pg in enumerate([p1, p1, p2])]
    for i in range(3):
        b[i].N = b[(i + 1) % 3]
        b[i].V = b[(i - 1) % 3]
    t1.F = b[0]
    c = [pdf.make_indirect(Dictionary(Type=Name.Bead, T=t2, P=p2, R=Array([0, 0, 20, 20 + i]))) for i in range(2)]
    c[0].N = c[1]
    c[1].V = c[0]
    t2.F = c[0]
    p1.B = Array([b[1], b[0]])
    p2.B = Array([b[2], c[0], c[1]])
    pdf.Root.Threads = Array([t1, t1, t2])
    pdf.save(os.path.join(folder, "threads.pdf"))


def write_raw(path, objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    count = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(path, "wb") as f:
        f.write(out)


def threads_deep_pdf(folder, count=5000):
    """Thread i's only bead names thread i + 1: threads nest into beads into threads."""
    objects = {}
    objects[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
    objects[3] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> >>"
    first = 4
    threads = b" ".join(b"%d 0 R" % (first + 2 * i) for i in range(count))
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R /Threads [%s] >>" % threads
    for i in range(count):
        t, b = first + 2 * i, first + 2 * i + 1
        owner = first + 2 * (i + 1) if i + 1 < count else t
        objects[t] = b"<< /Type /Thread /F %d 0 R >>" % b
        objects[b] = b"<< /Type /Bead /T %d 0 R /N %d 0 R /V %d 0 R /P 3 0 R /R [0 0 10 10] >>" % (owner, b, b)
    write_raw(os.path.join(folder, "threads_deep.pdf"), objects)


def meta_pdf(folder):
    pdf = Pdf.new()
    deprecated = pdf.make_stream(xmp("Page one", 'begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d" '
                                                 'bytes="1000" encoding="UTF-8"'))
    deprecated.Type = Name.Metadata
    deprecated.Subtype = Name.XML
    bad = pdf.make_stream(b"this is <not xml")
    bad.Type = Name.Metadata
    bad.Subtype = Name.XML
    form_meta = pdf.make_stream(xmp("Form"))
    form_meta.Type = Name.Metadata
    form_meta.Subtype = Name.XML
    form = pdf.make_stream(b"0 1 0 rg 0 0 10 10 re f\n")
    form.Type = Name.XObject
    form.Subtype = Name.Form
    form.BBox = Array([0, 0, 10, 10])
    form.Metadata = form_meta
    new_page(pdf, b"q 1 0 0 1 20 20 cm /Fm1 Do Q\n", Dictionary(XObject=Dictionary(Fm1=form)),
             Metadata=deprecated)
    new_page(pdf, b"0 0 1 rg 10 10 50 50 re f\n", Metadata=bad)
    new_page(pdf, b"1 0 0 rg 10 10 50 50 re f\n",
             Metadata=pdf.make_indirect(Dictionary(Type=Name.Metadata, Subtype=Name.XML)))
    # An extension schema whose property has a value type nothing defines: the packet
    # reads, and the repair leaves what the PDF/A-2 validation refuses.
    extension = (
        '<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" '
        'xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">'
        '<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType="Resource"><pdfaSchema:schema>S</pdfaSchema:schema>'
        '<pdfaSchema:namespaceURI>http://example.com/my/</pdfaSchema:namespaceURI><pdfaSchema:prefix>my</pdfaSchema:prefix>'
        '<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType="Resource"><pdfaProperty:name>p</pdfaProperty:name>'
        '<pdfaProperty:valueType>FooType</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>'
        '<pdfaProperty:description>d</pdfaProperty:description></rdf:li></rdf:Seq></pdfaSchema:property>'
        '</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>'
        '<rdf:Description rdf:about="" xmlns:my="http://example.com/my/"><my:p>v</my:p></rdf:Description>')
    invalid = pdf.make_stream(('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
                               '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
                               '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">' + extension +
                               '</rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>').encode("utf-8"))
    invalid.Type = Name.Metadata
    invalid.Subtype = Name.XML
    new_page(pdf, b"0 1 0 rg 10 10 50 50 re f\n", Metadata=invalid)
    pdf.save(os.path.join(folder, "meta.pdf"))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    oc2_pdf(folder)
    oc1_pdf(folder, False)
    oc1_pdf(folder, True)
    tagged_pdf(folder)
    tagged_clean_pdf(folder)
    deep_pdf(folder)
    threads_pdf(folder)
    threads_deep_pdf(folder)
    meta_pdf(folder)


if __name__ == "__main__":
    main()
