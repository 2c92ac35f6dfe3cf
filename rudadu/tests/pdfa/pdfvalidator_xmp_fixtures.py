#!/usr/bin/python3
"""Writes the documents the XMP readings of the PDF/A validator are tested on: for each
of PDF/A-1b, -2b, -2u and -3b (x1b, x2b, x2u, x3b) the minimal document of
pdfvalidator_fixtures.py with its XMP packet replaced by one per case:

<level>_<case>.pdf   the packet claims the level and adds the case's descriptions
                     (see CASES); page_filter gives the page a compressed metadata
                     stream of its own instead.

    /usr/bin/python3 pdfvalidator_xmp_fixtures.py <folder>
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pikepdf  # noqa: E402
from pikepdf import Name, Pdf  # noqa: E402

from pdfvalidator_fixtures import make_pdfa  # noqa: E402

LEVELS = {"x1b": ("1.4", 1, "B"), "x2b": ("1.7", 2, "B"), "x2u": ("1.7", 2, "U"), "x3b": ("1.7", 3, "B")}

NS = ('xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" '
      'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"')
EXT_NS = ('xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" '
          'xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" '
          'xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#" '
          'xmlns:pdfaType="http://www.aiim.org/pdfa/ns/type#" xmlns:pdfaField="http://www.aiim.org/pdfa/ns/field#"')


def about(body, uri="", ns=NS):
    return '<rdf:Description rdf:about="%s" %s>%s</rdf:Description>' % (uri, ns, body)


def languages(*items):
    return about("<dc:language><rdf:Bag>%s</rdf:Bag></dc:language>" % "".join(items))


# An extension schema that describes a value type and no property.
SCHEMA_WITHOUT_PROPERTY = about(
    '<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType="Resource">'
    '<pdfaSchema:namespaceURI>http://example.org/own/</pdfaSchema:namespaceURI>'
    '<pdfaSchema:prefix>own</pdfaSchema:prefix><pdfaSchema:schema>Own schema</pdfaSchema:schema>'
    '<pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType="Resource">'
    '<pdfaType:description>Own value type</pdfaType:description>'
    '<pdfaType:field><rdf:Seq><rdf:li rdf:parseType="Resource">'
    '<pdfaField:description>A flag</pdfaField:description><pdfaField:name>flag</pdfaField:name>'
    '<pdfaField:valueType>Boolean</pdfaField:valueType></rdf:li></rdf:Seq></pdfaType:field>'
    '<pdfaType:namespaceURI>http://example.org/own/type/</pdfaType:namespaceURI>'
    '<pdfaType:prefix>ownt</pdfaType:prefix><pdfaType:type>OwnType</pdfaType:type>'
    '</rdf:li></rdf:Seq></pdfaSchema:valueType></rdf:li></rdf:Bag></pdfaExtension:schemas>', ns=EXT_NS)

CASES = {
    "plain": "",
    # Descriptions about "" and about one other name: one resource.
    "about_uuid": about("<xmp:CreatorTool>fixtures</xmp:CreatorTool>", "uuid:6b1f0c52-04f6-4a5e-9d1e-2f1f0b0b7a11"),
    # Two names that are not empty: two resources.
    "about_two": about("<xmp:CreatorTool>fixtures</xmp:CreatorTool>", "uuid:a")
    + about("<dc:format>application/pdf</dc:format>", "uuid:b"),
    "rating_integer": about("<xmp:Rating>3</xmp:Rating>"),
    "rating_real": about("<xmp:Rating>2.5</xmp:Rating>"),
    "rating_rejected": about("<xmp:Rating>-1</xmp:Rating>"),
    "rating_word": about("<xmp:Rating>high</xmp:Rating>"),
    "language_tags": languages("<rdf:li>en</rdf:li>", "<rdf:li>en-US</rdf:li>", "<rdf:li>de-CH-1901</rdf:li>",
                               "<rdf:li>x-default</rdf:li>"),
    "language_qualified": languages('<rdf:li xml:lang="en">en</rdf:li>',
                                    '<rdf:li rdf:parseType="Resource"><rdf:value>fr</rdf:value>'
                                    '<xmp:Label>q</xmp:Label></rdf:li>'),
    "language_text": languages("<rdf:li>SomeLanguage</rdf:li>"),
    "language_underscore": languages("<rdf:li>en_US</rdf:li>"),
    "extension_without_property": SCHEMA_WITHOUT_PROPERTY,
    "page_filter": "",
}


def packet(part, conformance, extra):
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            + about('<pdfaid:part>%d</pdfaid:part><pdfaid:conformance>%s</pdfaid:conformance>' % (part, conformance))
            + extra + '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>').encode("utf-8")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for level, (version, part, conformance) in LEVELS.items():
        base = os.path.join(folder, level + "_base.pdf")
        make_pdfa(base, version, part, conformance)
        for case, extra in CASES.items():
            pdf = Pdf.open(base)
            if "/Info" in pdf.trailer:
                del pdf.trailer["/Info"]
            pdf.Root.Metadata = pdf.make_stream(packet(part, conformance, extra), Type=Name.Metadata,
                                                Subtype=Name.XML)
            if case == "page_filter":
                page = pdf.pages[0].obj
                # qpdf writes every metadata stream uncompressed: the type is given its
                # name after the save (a name of the same length).
                page.Metadata = pdf.make_stream(zlib.compress(packet(part, conformance, "")), Type=Name("/MetadatZ"),
                                                Subtype=Name.XML, Filter=Name.FlateDecode)
            path = os.path.join(folder, "%s_%s.pdf" % (level, case))
            pdf.save(path, object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True, force_version=version)
            if case == "page_filter":
                with open(path, "rb") as f:
                    data = f.read()
                with open(path, "wb") as f:
                    f.write(data.replace(b"/Type /MetadatZ", b"/Type /Metadata"))


if __name__ == "__main__":
    main(sys.argv[1])
