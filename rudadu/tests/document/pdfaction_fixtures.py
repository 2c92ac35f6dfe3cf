"""Action fixtures for the action tests, made with pikepdf.

actions.pdf: links with a URI action and two JavaScript actions that call app.launchURL,
and three document scripts in PDFDocEncoding, UTF-16BE and UTF-16LE.
"""
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, String


def actions(path):
    pdf = pikepdf.new()
    pdf.add_blank_page()
    page = pdf.pages[0]
    acts = [Dictionary(S=Name.URI, URI=String("https://example.com/a")),
            Dictionary(S=Name.JavaScript, JS=String('app.launchURL("https://example.com/js", true);')),
            Dictionary(S=Name.JavaScript, JS=String("app.launchURL('https://example.com/q');\nx")),
            Dictionary(S=Name.URI, URI=String("mailto:someone@example.com"))]
    page.obj.Annots = Array([pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Link,
                                                          Rect=[20 * i, 0, 20 * i + 10, 10], A=a))
                             for i, a in enumerate(acts)])
    scripts = [("a", b"var x = '\x80\xa0\x18';"),
               ("b", b"\xfe\xff" + "var y = '\u20ac\u0416';".encode("utf-16-be")),
               ("c", b"\xff\xfe" + "var z = '\u00e9\u4e2d';".encode("utf-16-le"))]
    names = []
    for name, data in scripts:
        names += [String(name), pdf.make_indirect(Dictionary(S=Name.JavaScript, JS=String(data)))]
    pdf.Root.Names = Dictionary(JavaScript=Dictionary(Names=Array(names)))
    pdf.save(path)


if __name__ == "__main__":
    actions(sys.argv[1] + "/actions.pdf")
