#!/usr/bin/python3
"""Writes the seed corpus of pdfembeddedfiles_fuzz: documents with embedded files,
annotations, portfolios with a sort order and an initial document, and invoice XML.
The first byte of each seed selects the target's mode."""
import os
import sys
import zlib


def pdf(objects, trailer_extra=""):
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer_extra.encode(), xref)
    return out


def stream(data, extra=b""):
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


PAGE = [b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [7 0 R] >>"]

inner = pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>"])
seeds = {
    "files": b"\x00" + pdf([
        b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Kids [8 0 R] >> >> /AF [4 0 R] >>",
        *PAGE,
        b"<< /Type /Filespec /F (a.txt) /UF (../a.txt) /AFRelationship /Data /EF << /F 5 0 R >> "
        b"/CI << /n 3 >> >>",
        stream(zlib.compress(b"hello"), b"/Filter /FlateDecode /Subtype /text#2Fplain "
               b"/Params << /Size 5 /ModDate (D:20240101) >>"),
        b"<< /Type /Filespec /F (b.bin) /EF << /UF 9 0 R >> >>",
        b"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 6 0 R >>",
        b"<< /Names [(a) 4 0 R (b) 6 0 R] /Limits [(a) (b)] >>",
        stream(b"binary\x00data"),
    ]),
    "portfolio": b"\x02" + pdf([
        b"<< /Type /Catalog /Pages 2 0 R /Collection << /View /D /D (init) /Schema << /n << /Subtype /N >> >> "
        b"/Sort << /S /n /A false >> >> /Names << /EmbeddedFiles << /Names [(init) 4 0 R] >> >> >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Type /Filespec /F (inner.pdf) /EF << /F 5 0 R >> >>",
        stream(inner, b"/Type /EmbeddedFile"),
    ]),
    "invoice-cii": b"\x01" + b"""<?xml version="1.0"?>
<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100" xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100">
<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung_2.3</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>
</rsm:CrossIndustryInvoice>
""",
    "invoice-zf1": b"\x01" + b"""<rsm:CrossIndustryDocument xmlns:rsm="urn:ferd:CrossIndustryDocument:invoice:1p0"><rsm:SpecifiedExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter xmlns:ram="x"><ram:ID> urn:ferd:CrossIndustryDocument:invoice:1p0:comfort </ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:SpecifiedExchangedDocumentContext></rsm:CrossIndustryDocument>""",
}

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "pdfembeddedfiles")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
