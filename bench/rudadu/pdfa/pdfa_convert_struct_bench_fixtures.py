#!/usr/bin/env python3
"""The fixture of pdfa_convert_struct_bench: a tagged file of N pages.

bench OUT.pdf N
    Writes, with pikepdf, a tagged document of N pages with 200 structure elements per
    page (a Sect per page under one Document, 199 P elements below it, each marking one
    line of the page's text with its MCID), a parent tree entry per page, a RoleMap, one
    XMP metadata stream per page and one per Sect element.
"""
import sys
import zlib

import pikepdf
from pikepdf import Array, Dictionary, Name, NumberTree, String

XMP = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
       '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
       '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">%s</rdf:li></rdf:Alt></dc:title>'
       '</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>')


def metadata(pdf, title):
    return pdf.make_stream(zlib.compress((XMP % title).encode()), Filter=Name.FlateDecode, Type=Name.Metadata,
                           Subtype=Name.XML)


def main():
    out, count = sys.argv[2], int(sys.argv[3])
    pdf = pikepdf.new()
    font = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                        Encoding=Name.WinAnsiEncoding))
    root = pdf.make_indirect(Dictionary(Type=Name.StructTreeRoot, RoleMap=Dictionary(Paragraph=Name.P)))
    doc = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Document, P=root))
    root.K = Array([doc])
    sects = Array()
    parents = NumberTree.new(pdf)
    pages = pdf.Root.Pages
    for n in range(count):
        lines = []
        for i in range(199):
            lines.append(b"/P <</MCID %d>> BDC BT /F1 3 Tf %d %d Td (line %d) Tj ET EMC\n"
                         % (i, 20 + (i % 4) * 140, 820 - (i // 4) * 16, i))
        content = pdf.make_stream(zlib.compress(b"".join(lines)), Filter=Name.FlateDecode)
        page = pdf.make_indirect(Dictionary(Type=Name.Page, Parent=pages, MediaBox=Array([0, 0, 595, 842]),
                                            Contents=content, Resources=Dictionary(Font=Dictionary(F1=font)),
                                            StructParents=n, Metadata=metadata(pdf, "Page %d" % (n + 1))))
        pages.Kids.append(page)
        sect = pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Sect, P=doc, Pg=page,
                                            Metadata=metadata(pdf, "Section %d" % (n + 1))))
        kids = Array()
        for i in range(199):
            kids.append(pdf.make_indirect(Dictionary(Type=Name.StructElem, S=Name.Paragraph if i % 2 else Name.P,
                                                     P=sect, Pg=page, K=i)))
        sect.K = kids
        sects.append(sect)
        parents[n] = pdf.make_indirect(Array(list(kids)))
    pages.Count = count
    doc.K = sects
    root.ParentTree = parents.obj
    root.ParentTreeNextKey = count
    pdf.Root.StructTreeRoot = root
    pdf.Root.MarkInfo = Dictionary(Marked=True)
    pdf.Root.Lang = String("en")
    pdf.save(out, object_stream_mode=pikepdf.ObjectStreamMode.generate)


if __name__ == "__main__":
    main()
