#!/usr/bin/env python3
"""Writes the colour-check fixtures: one PDF per case and cases.txt, a line per page
"file page colour annots popups" (1 or 0). With --qpdf-annots FILE it prints, a line per
page, the annotation count and pop-up count that qpdf --json reports for that file."""
import json
import os
import subprocess
import sys
import zlib


def stream(data, extra=""):
    if isinstance(data, str):
        data = data.encode("latin-1")
    return b"<< /Length %d %s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"


def write_pdf(path, objects, catalog_extra=""):
    """objects: list of bytes/str bodies for objects 4.. ; pages: given by caller via pages()."""
    out = bytearray(b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        if isinstance(body, str):
            body = body.encode("latin-1")
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def document(path, pages, extra, catalog_extra=""):
    """pages: list of (content, resources, page_extra); extra objects numbered from
    3 + 2 * len(pages)."""
    n = len(pages)
    kids = " ".join("%d 0 R" % (3 + 2 * i) for i in range(n))
    objs = ["<< /Type /Catalog /Pages 2 0 R %s >>" % catalog_extra,
            "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, (content, resources, page_extra) in enumerate(pages):
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Contents %d 0 R /Resources %s %s >>"
                    % (4 + 2 * i, resources, page_extra))
        objs.append(stream(content))
    objs.extend(extra)
    write_pdf(path, objs)
    return 3 + 2 * n  # first extra object number


RECT = " 0 0 40 40 re f"
GREY_FN = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 1 >>"
RED_FN = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>"
CMYK_FN = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>"


def image(w, h, cs, bpc, data, extra=""):
    return stream(zlib.compress(data), "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                  "/BitsPerComponent %d /Filter /FlateDecode %s" % (w, h, cs, bpc, extra))


def one(name, content, resources, extra, colour, annots=0, popups=0, page_extra="", catalog_extra=""):
    return (name, [(content, resources, page_extra)], extra, [(colour, annots, popups)], catalog_extra)


def cases():
    # Extra objects of a one-page document start at 5.
    c = []
    c.append(one("rgb-grey", "0.5 0.5 0.5 rg 0.2 0.2 0.2 RG" + RECT + " 0 0 m 40 40 l S", "<< >>", [], 0))
    c.append(one("rgb-unpainted", "0.5 0.5 0.51 rg", "<< >>", [], 1))
    c.append(one("cmyk-black", "0 0 0 1 k" + RECT, "<< >>", [], 0))
    c.append(one("cmyk-equal", "0.2 0.2 0.2 0 k" + RECT, "<< >>", [], 0))
    c.append(one("cmyk-yellow", "0 0 0.1 0 k" + RECT, "<< >>", [], 1))
    c.append(one("lab-grey", "/L cs 50 0 0 sc" + RECT, "<< /ColorSpace << /L [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> >>", [], 0))
    c.append(one("lab-colour", "/L cs 50 1 0 sc" + RECT, "<< /ColorSpace << /L [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> >>", [], 1))
    c.append(one("calrgb-grey", "/C cs 0.3 0.3 0.3 sc" + RECT, "<< /ColorSpace << /C [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>", [], 0))
    c.append(one("calrgb-colour", "/C cs 0.3 0.3 0.4 sc" + RECT, "<< /ColorSpace << /C [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>", [], 1))
    c.append(one("calgray", "/C cs 0.3 sc" + RECT, "<< /ColorSpace << /C [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >> >>", [], 0))
    c.append(one("sep-rgb-grey", "/S cs 0.7 sc" + RECT, "<< /ColorSpace << /S [/Separation /Spot /DeviceRGB %s] >> >>" % GREY_FN, [], 0))
    c.append(one("sep-rgb-red", "/S cs 0.7 sc" + RECT, "<< /ColorSpace << /S [/Separation /Spot /DeviceRGB %s] >> >>" % RED_FN, [], 1))
    c.append(one("sep-cmyk-black", "/S cs 0.7 sc" + RECT, "<< /ColorSpace << /S [/Separation /Black /DeviceCMYK %s] >> >>" % CMYK_FN, [], 0))
    c.append(one("indexed-grey", "/I cs 1 sc" + RECT, "<< /ColorSpace << /I [/Indexed /DeviceRGB 1 <000000808080>] >> >>", [], 0))
    c.append(one("indexed-colour", "/I cs 1 sc" + RECT, "<< /ColorSpace << /I [/Indexed /DeviceRGB 1 <000000FF0000>] >> >>", [], 1))
    c.append(one("text-grey", "BT /F1 12 Tf 0.4 g 2 2 Td (Hi) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                 ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"], 0))
    c.append(one("text-red", "BT /F1 12 Tf 1 0 0 rg 2 2 Td (Hi) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                 ["<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"], 1))
    sh_grey = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 40 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"
    c.append(one("sh-grey", "/Sh0 sh", "<< /Shading << /Sh0 %s >> >>" % sh_grey, [], 1))
    c.append(one("shading-pattern", "/Pattern cs /P0 scn" + RECT,
                 "<< /Pattern << /P0 << /PatternType 2 /Shading %s >> >> >>" % sh_grey, [], 1))
    tiling = "/PatternType 1 /PaintType %d /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>"
    c.append(one("tiling-grey", "/Pattern cs /P0 scn" + RECT, "<< /Pattern << /P0 5 0 R >> >>",
                 [stream("0.5 g 0 0 5 5 re f", tiling % 1)], 0))
    c.append(one("tiling-red", "/Pattern cs /P0 scn" + RECT, "<< /Pattern << /P0 5 0 R >> >>",
                 [stream("1 0 0 rg 0 0 5 5 re f", tiling % 1)], 1))
    c.append(one("uncoloured-grey", "/PR cs 0.5 0.5 0.5 /P0 scn" + RECT,
                 "<< /ColorSpace << /PR [/Pattern /DeviceRGB] >> /Pattern << /P0 5 0 R >> >>",
                 [stream("0 0 5 5 re f", tiling % 2)], 0))
    c.append(one("uncoloured-red", "/PR cs 1 0 0 /P0 scn" + RECT,
                 "<< /ColorSpace << /PR [/Pattern /DeviceRGB] >> /Pattern << /P0 5 0 R >> >>",
                 [stream("0 0 5 5 re f", tiling % 2)], 1))
    grey_px = bytes([10, 10, 10, 200, 200, 200, 90, 90, 90, 0, 0, 0])
    red_px = bytes([10, 10, 10, 200, 0, 0, 90, 90, 90, 0, 0, 0])
    img_page = "q 40 0 0 40 0 0 cm /Im Do Q"
    c.append(one("image-rgb-grey", img_page, "<< /XObject << /Im 5 0 R >> >>", [image(2, 2, "/DeviceRGB", 8, grey_px)], 0))
    c.append(one("image-rgb-red", img_page, "<< /XObject << /Im 5 0 R >> >>", [image(2, 2, "/DeviceRGB", 8, red_px)], 1))
    c.append(one("image-rgb-1bit", img_page, "<< /XObject << /Im 5 0 R >> >>", [image(2, 2, "/DeviceRGB", 1, bytes([0, 0]))], 1))
    c.append(one("image-gray-1bit", img_page, "<< /XObject << /Im 5 0 R >> >>", [image(2, 2, "/DeviceGray", 1, bytes([0x40, 0x80]))], 0))
    c.append(one("image-indexed-grey", img_page, "<< /XObject << /Im 5 0 R >> >>",
                 [image(2, 2, "[/Indexed /DeviceRGB 1 <202020E0E0E0>]", 8, bytes([0, 1, 1, 0]))], 0))
    c.append(one("image-indexed-red", img_page, "<< /XObject << /Im 5 0 R >> >>",
                 [image(2, 2, "[/Indexed /DeviceRGB 1 <202020E00000>]", 8, bytes([0, 1, 1, 0]))], 1))
    c.append(one("image-cmyk-grey", img_page, "<< /XObject << /Im 5 0 R >> >>",
                 [image(1, 2, "/DeviceCMYK", 8, bytes([0, 0, 0, 200, 30, 30, 30, 0]))], 0))
    c.append(one("image-lab-red", img_page, "<< /XObject << /Im 5 0 R >> >>",
                 [image(1, 1, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]", 8, bytes([128, 200, 128]))], 1))
    # Sizes far beyond the data: the scan ends with the samples.
    c.append(one("hostile-huge-image", img_page, "<< /XObject << /Im 5 0 R >> >>",
                 [image(100000000, 100000000, "/DeviceRGB", 8, grey_px)], 0))
    c.append(one("hostile-huge-indexed", img_page, "<< /XObject << /Im 5 0 R >> >>",
                 [image(2000000000, 2000000000, "[/Indexed /DeviceRGB 1 <202020E0E0E0>]", 8, bytes([0, 1] * 64))], 0))
    c.append(one("image-mask", "1 1 1 rg " + img_page, "<< /XObject << /Im 5 0 R >> >>",
                 ["<< /Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Length 1 >>\nstream\n\x0f\nendstream"], 0))
    c.append(one("inline-grey", "q 40 0 0 40 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x50\x50\x50\x20\x20\x20 EI Q", "<< >>", [], 0))
    c.append(one("inline-red", "q 40 0 0 40 0 0 cm BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x50\x50\x50\xa0\x20\x20 EI Q", "<< >>", [], 1))
    c.append(one("inline-named-red", "q 40 0 0 40 0 0 cm BI /W 2 /H 1 /CS /I0 /BPC 8 ID \x00\x01 EI Q",
                 "<< /ColorSpace << /I0 [/Indexed /DeviceRGB 1 <101010FF0000>] >> >>", [], 1))
    c.append(one("inline-named-grey", "q 40 0 0 40 0 0 cm BI /W 2 /H 1 /CS /I0 /BPC 8 ID \x00\x01 EI Q",
                 "<< /ColorSpace << /I0 [/Indexed /DeviceRGB 1 <101010C0C0C0>] >> >>", [], 0))
    ocprops = "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>"
    c.append(one("hidden-marked", "/OC /oc1 BDC 1 0 0 rg" + RECT + " EMC", "<< /Properties << /oc1 5 0 R >> >>",
                 ["<< /Type /OCG /Name (Hidden) >>"], 1, catalog_extra=ocprops))
    c.append(one("hidden-form", "/Fm Do", "<< /XObject << /Fm 6 0 R >> >>",
                 ["<< /Type /OCG /Name (Hidden) >>",
                  stream("0 1 0 rg" + RECT, "/Type /XObject /Subtype /Form /BBox [0 0 40 40] /OC 5 0 R")], 1,
                 catalog_extra=ocprops))
    form = "/Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << /XObject << /Fm 5 0 R >> >>"
    c.append(one("self-form-grey", "/Fm Do", "<< /XObject << /Fm 5 0 R >> >>", [stream("0.5 g" + RECT + " /Fm Do", form)], 0))
    c.append(one("self-form-then-red", "/Fm Do 1 0 0 rg", "<< /XObject << /Fm 5 0 R >> >>", [stream("0.5 g /Fm Do", form)], 1))
    selfpat = (tiling % 1).replace("/Resources << >>", "/Resources << /Pattern << /P0 5 0 R >> >>")
    c.append(one("self-pattern-grey", "/Pattern cs /P0 scn" + RECT, "<< /Pattern << /P0 5 0 R >> >>",
                 [stream("0.5 g /Pattern cs /P0 scn 0 0 5 5 re f", selfpat)], 0))
    c.append(one("self-pattern-then-red", "/Pattern cs /P0 scn" + RECT + " 0 1 0 rg", "<< /Pattern << /P0 5 0 R >> >>",
                 [stream("/Pattern cs /P0 scn 0 0 5 5 re f", selfpat)], 1))
    # Chains of distinct forms and patterns; only the last link paints colour.
    for n, colour in ((20, 1), (100, 0)):
        links = []
        for i in range(n):
            if i + 1 < n:
                links.append(stream("0.5 g /F Do", "/Type /XObject /Subtype /Form /BBox [0 0 40 40] "
                                    "/Resources << /XObject << /F %d 0 R >> >>" % (6 + i)))
            else:
                links.append(stream("1 0 0 rg" + RECT, "/Type /XObject /Subtype /Form /BBox [0 0 40 40]"))
        c.append(one("form-chain-%d" % n, "/F Do", "<< /XObject << /F 5 0 R >> >>", links, colour))
        links = []
        for i in range(n):
            res = "/Resources << /Pattern << /P %d 0 R >> >>" % (6 + i) if i + 1 < n else "/Resources << >>"
            body = "/Pattern cs /P scn 0 0 5 5 re f" if i + 1 < n else "0 0 1 rg 0 0 5 5 re f"
            links.append(stream(body, (tiling % 1).replace("/Resources << >>", res)))
        c.append(one("pattern-chain-%d" % n, "/Pattern cs /P scn" + RECT, "<< /Pattern << /P 5 0 R >> >>", links, colour))
    # Annotations.
    popup = "<< /Type /Annot /Subtype /Popup /Rect [0 0 5 5] >>"
    text = "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] >>"
    c.append(one("annots-popup-only", "", "<< >>", [popup], 0, 1, 1, page_extra="/Annots [5 0 R]"))
    c.append(one("annots-empty", "", "<< >>", [], 0, 0, 0, page_extra="/Annots []"))
    c.append(one("annots-text", "", "<< >>", [text], 0, 1, 0, page_extra="/Annots [5 0 R]"))
    c.append(one("annots-text-popup", "", "<< >>", [text, popup], 0, 1, 1, page_extra="/Annots [5 0 R 6 0 R]"))
    # One grey image on two pages: its verdict is kept after the first page.
    c.append(("shared-image", [(img_page, "<< /XObject << /Im 7 0 R >> >>", ""),
                               (img_page, "<< /XObject << /Im 7 0 R >> >>", "")],
              [image(2, 2, "/DeviceRGB", 8, grey_px)], [(0, 0, 0), (0, 0, 0)], ""))
    return c


def qpdf_annots(path):
    data = json.loads(subprocess.run(["qpdf", "--json=2", path], check=True, capture_output=True).stdout)
    objects = data["qpdf"][1]

    def value(ref):
        if isinstance(ref, str) and ref.endswith(" R"):
            return objects.get("obj:" + ref, {}).get("value")
        return ref

    for page in data["pages"]:
        annots = value(value(page["object"]).get("/Annots"))
        annots = annots if isinstance(annots, list) else []
        popups = sum(1 for a in annots if isinstance(value(a), dict) and value(a).get("/Subtype") == "/Popup")
        print(len(annots), popups)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--qpdf-annots":
        qpdf_annots(sys.argv[2])
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    for name, pages, extra, expected, catalog_extra in cases():
        document(os.path.join(out, name + ".pdf"), pages, extra, catalog_extra)
        for i, (colour, annots, popups) in enumerate(expected, start=1):
            lines.append("%s %d %d %d %d" % (name, i, colour, annots, popups))
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
