#!/usr/bin/python3
"""Writes the seed corpus of doctraverser_fuzz: small whole documents for the document
traverser. A page tree with inherited attributes and nested Contents arrays, resources of
every kind used by content (fonts of each kind, images with masks and alternates, forms,
tiling and shading patterns, shadings, graphics states), annotations with destinations,
actions and appearance states, outlines with wrong links, destinations of every type, and
the loops: Kids back to an ancestor, a Parent chain returning to itself, outline and action
Next loops, a form and a pattern painting themselves, an image that is its own soft mask,
a Contents array holding itself, shared page-tree nodes and forms painting the next twice (8 levels: within the work bound).

    /usr/bin/python3 fuzz/rudadu/copy/make_doctraverser_seeds.py
"""
import os

import sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # seedpdf.py, shared by the areas
from seedpdf import pdf, stream

HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "doctraverser")
FORM = b"/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
TILING = b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
IMAGE = b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "


def write(name, data):
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def catalog_page(page_extra, catalog_extra=b"", content=b"0 0 1 1 re f", resources=b"<< >>", more=()):
    """1 catalog, 2 pages, 3 page, 4 content, 5 resources, 6... more."""
    return pdf([
        b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b" >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources 5 0 R " + page_extra + b" >>",
        stream(b"", content),
        resources,
    ] + list(more))


def main():
    # Everything the walk reaches, once.
    write("whole", catalog_page(
        b"/Annots [16 0 R 17 0 R] /AA << /O << /S /Named /N /NextPage >> >> /Thumb 8 0 R /Group << /S /Transparency >>",
        b"/Outlines 18 0 R /OpenAction [3 0 R /XYZ 0 792 null] /OutputIntents [<< /S /GTS_PDFA1 >>] "
        b"/AA << /WC << /S /JavaScript /JS (1) >> >> /AcroForm << /Fields [16 0 R] /DR << /Font << /F1 6 0 R >> >> >> "
        b"/URI << /Base (http://x) >> /Names << >> /PageLabels << /Nums [0 << /S /D >>] >>",
        b"/GS0 gs /CS0 cs /P0 scn /P1 scn /Sh sh BT /F1 12 Tf /F2 9 Tf /F3 8 Tf /F4 7 Tf ET /Im Do /Fm Do 1 0 0 scn /No Do",
        b"<< /ExtGState << /GS0 << /CA 0.5 >> >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> "
        b"/Pattern << /P0 11 0 R /P1 12 0 R >> /Shading << /Sh 13 0 R >> "
        b"/Font << /F1 6 0 R /F2 14 0 R /F3 15 0 R /F4 << /Type /Font /FontDescriptor << /FontFile2 9 0 R >> >> >> "
        b"/XObject << /Im 7 0 R /Fm 10 0 R >> >>",
        [
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",  # 6
            stream(IMAGE + b"/ColorSpace /DeviceRGB /SMask 8 0 R /Mask [0 1 0 1 0 1] "
                   b"/Alternates [<< /Image 8 0 R >>]", b"abc"),  # 7
            stream(IMAGE + b"/ColorSpace /DeviceGray", b"a"),  # 8
            stream(b"", b"font"),  # 9
            stream(FORM + b"/Group << /S /Transparency >>", b"/Im Do BT /F1 5 Tf ET"),  # 10
            stream(TILING + b"/Resources << /Font << /F1 6 0 R >> >>", b"BT /F1 5 Tf ET 0 0 1 1 re f"),  # 11
            b"<< /PatternType 2 /Shading 13 0 R /ExtGState << /ca 0.2 >> >>",  # 12
            b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
            b"/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>",  # 13
            b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Subtype "
            b"/CIDFontType2 /FontDescriptor << /FontFile2 9 0 R >> >>] >>",  # 14
            b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
            b"/Encoding << /Differences [1 /a] >> /FirstChar 1 /LastChar 1 /Widths [1] >>",  # 15
            b"<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /Dest [3 0 R /Fit] /A << /S /GoTo /D "
            b"[3 0 R /FitR 0 0 1] /Next [<< /S /Named /N /PrevPage >>] >> /AP << /N << /On 10 0 R /Off 10 0 R >> "
            b"/D 10 0 R >> >>",  # 16
            b"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoToR /F (x.pdf) /D [0 /Fit] >> >>",  # 17
            b"<< /First 19 0 R /Last 20 0 R >>",  # 18
            b"<< /Title (a) /Parent 18 0 R /Next 20 0 R /Dest [3 0 R /Zoom] /First 21 0 R /Last 21 0 R >>",  # 19
            b"<< /Title (b) /Parent 3 0 R /Prev 21 0 R /A << /S /GoTo /D (named) >> >>",  # 20
            b"<< /Title (c) /Parent 19 0 R /Prev 19 0 R >>",  # 21
        ]))
    # Inheritance and nested Contents arrays.
    write("inherit", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 5 0 R >> >> /MediaBox [0 0 9 9] "
        b"/Rotate 90 >>",
        b"<< /Type /Page /Parent 2 0 R /Contents [6 0 R [7 0 R 6 0 R] 8 0 R] >>",
        b"<< /Type /Page /Parent 2 0 R /Kids << >> /Contents 6 0 R >>",
        b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>",
        stream(b"", b"BT /F1"),
        stream(b"", b"12 Tf ET"),
        b"[6 0 R]",
    ]))
    # The loops.
    write("loop-kids", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R 4 0 R] >>", b"<< /Type /Page /Parent 3 0 R >>"]))
    write("loop-parent", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Parent 4 0 R >>",
        stream(b"/Type /Page /Parent 2 0 R", b"q Q"), b"<< /Type /Pages /Parent 4 0 R >>"]))
    write("loop-outline", catalog_page(b"", b"/Outlines 6 0 R", more=[
        b"<< /First 7 0 R /Last 8 0 R >>", b"<< /Title (a) /Parent 6 0 R /Next 8 0 R /First 8 0 R >>",
        b"<< /Title (b) /Parent 7 0 R /Next 7 0 R /First 6 0 R >>"]))
    write("loop-action", catalog_page(b"/AA << /C 6 0 R >>", b"/OpenAction 6 0 R", more=[
        b"<< /S /GoTo /D [3 0 R /Fit] /Next [7 0 R 7 0 R] >>", b"<< /S /Named /N /NextPage /Next 6 0 R >>"]))
    write("loop-form", catalog_page(b"", content=b"/A Do", resources=b"<< /XObject << /A 6 0 R >> >>", more=[
        stream(FORM + b"/Resources << /XObject << /A 6 0 R /B 7 0 R >> >>", b"/B Do /A Do"),
        stream(FORM + b"/Resources << /XObject << /A 6 0 R >> >>", b"/A Do")]))
    write("loop-pattern", catalog_page(b"", content=b"/Pattern cs /P scn 0 0 1 1 re f",
                                       resources=b"<< /Pattern << /P 6 0 R >> >>", more=[
        stream(TILING + b"/Resources << /Pattern << /P 6 0 R >> /XObject << /F 7 0 R >> >>",
               b"/Pattern cs /P scn /F Do"),
        stream(FORM + b"/Resources << /Pattern << /P 6 0 R >> >>", b"/Pattern cs /P scn 0 0 1 1 re f")]))
    write("loop-image", catalog_page(b"", content=b"/I Do", resources=b"<< /XObject << /I 6 0 R >> >>", more=[
        stream(IMAGE + b"/ColorSpace /DeviceGray /SMask 6 0 R /Mask 7 0 R /Alternates [<< /Image 6 0 R >>]", b"a"),
        stream(IMAGE + b"/ImageMask true /SMask 6 0 R", b"a")]))
    write("loop-contents", pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", b"[5 0 R 4 0 R [4 0 R 5 0 R]]",
        stream(b"", b"0 0 1 1 re f")]))
    # Shared graphs: page-tree nodes and forms listing the next twice.
    n = 8
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [5 0 R 3 0 R] >>",
               b"<< /Type /Page /Contents 4 0 R /Resources << /XObject << /S %d 0 R >> >> >>" % (5 + n),
               stream(b"", b"/S Do")]
    for i in range(n):
        objects.append(b"<< /Type /Pages /Kids [%d 0 R %d 0 R] >>" % (6 + i, 6 + i) if i + 1 < n
                       else b"<< /Type /Page >>")
    for i in range(n):
        objects.append(stream(FORM + b"/Resources << /XObject << /S %d 0 R >> >>" % (6 + n + i),
                              b"/S Do /S Do" if i + 1 < n else b"0 0 1 1 re f"))
    write("shared", pdf(objects))


if __name__ == "__main__":
    main()
