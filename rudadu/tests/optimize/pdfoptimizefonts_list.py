#!/usr/bin/python3
"""Lists the fonts of every page of a PDF as pikepdf reads them, one line each:

    p<page>/<resource> n=<object number> sub=/Subtype base=/BaseFont enc=<Encoding>
        emb=<yes|no> desc=<descriptor number> file=<font-file number> w=<FirstChar:LastChar:Widths>
        fn=/FontName mw=<MissingWidth> dfn=/BaseFont of the descendant tu=<ToUnicode number>
        map=<CIDToGIDMap: a name, "stream" or "-"> dw=<DW> cw=<W of the descendant>

(on one line). Direct dictionaries have n=0; a missing entry prints as "-". Encodings
print as their name or as {BaseEncoding|Differences}."""
import sys

import pikepdf


def number(value):
    return value.objgen[0] if isinstance(value, pikepdf.Object) and value.is_indirect else 0


def text(value):
    if value is None:
        return "-"
    if isinstance(value, pikepdf.Name):
        return str(value)
    if isinstance(value, pikepdf.Array):
        return "[" + " ".join(text(v) for v in value) + "]"
    if isinstance(value, (pikepdf.Dictionary, pikepdf.Stream)):
        return "{%s|%s}" % (text(value.get("/BaseEncoding")), text(value.get("/Differences")))
    if isinstance(value, int):
        return str(value)
    return str(value)


def main():
    with pikepdf.open(sys.argv[1]) as pdf:
        for i, page in enumerate(pdf.pages, 1):
            fonts = page.obj.get("/Resources", {}).get("/Font", {})
            for name in sorted(fonts.keys()):
                font = fonts[name]
                d = font.DescendantFonts[0] if "/DescendantFonts" in font else font
                desc = d.get("/FontDescriptor")
                ff = None
                if desc is not None:
                    for key in ("/FontFile", "/FontFile2", "/FontFile3"):
                        if key in desc:
                            ff = desc[key]
                widths = "-"
                if "/Widths" in font:
                    widths = "%s:%s:%s" % (font.get("/FirstChar"), font.get("/LastChar"),
                                           ",".join(str(int(w)) for w in font.Widths))
                print("p%d/%s n=%d sub=%s base=%s enc=%s emb=%s desc=%d file=%d w=%s fn=%s mw=%s dfn=%s tu=%s map=%s dw=%s cw=%s" % (
                    i, name[1:], number(font), text(font.get("/Subtype")), text(font.get("/BaseFont")),
                    text(font.get("/Encoding")), "yes" if ff is not None else "no",
                    number(desc) if desc is not None else 0, number(ff) if ff is not None else 0, widths,
                    text(desc.get("/FontName")) if desc is not None else "-",
                    ("%g" % float(desc.MissingWidth)) if desc is not None and "/MissingWidth" in desc else "-",
                    text(d.get("/BaseFont")) if d is not font else "-",
                    number(font.ToUnicode) if "/ToUnicode" in font else "-",
                    ("stream" if isinstance(d.get("/CIDToGIDMap"), pikepdf.Stream) else text(d.get("/CIDToGIDMap")))
                    if d is not font else "-",
                    text(d.get("/DW")) if d is not font else "-",
                    text(d.get("/W")) if d is not font else "-"))


main()
