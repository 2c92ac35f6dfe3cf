#!/usr/bin/python3
"""Fixtures of the toolbox annotation tests: pdftoolbox_annots_fixtures.py DIR.

input.pdf, three pages of 300 by 200 made with pikepdf:
  1. "Rotate" 90, with its own XMP packet in "Metadata" (dc:title "Seite eins").
  2. A square, its pop-up (with "Parent") and a note replying to the square ("IRT").
  3. Nothing of its own.
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name

XMP = b"""<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Seite eins</rdf:li></rdf:Alt></dc:title>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""


def main(folder):
    pdf = pikepdf.new()
    for _ in range(3):
        pdf.add_blank_page(page_size=(300, 200))
    first = pdf.pages[0].obj
    first.Rotate = 90
    first.Metadata = pdf.make_stream(XMP, Type=Name.Metadata, Subtype=Name.XML)

    second = pdf.pages[1].obj
    square = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Square, Rect=[20, 20, 80, 60],
                                          C=[1, 0, 0], NM=pikepdf.String("sq")))
    popup = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Popup, Rect=[100, 100, 280, 190],
                                         Parent=square))
    square.Popup = popup
    reply = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Text, Rect=[20, 70, 38, 90],
                                         IRT=square, NM=pikepdf.String("re"),
                                         Contents=pikepdf.String("a reply")))
    second.Annots = Array([square, popup, reply])
    pdf.save(folder + "/input.pdf")


if __name__ == "__main__":
    main(sys.argv[1])
