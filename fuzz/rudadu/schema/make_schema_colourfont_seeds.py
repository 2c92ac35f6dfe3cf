#!/usr/bin/python3
"""Adds the colour and font seeds to the corpus of schema_walk_fuzz (corpus/schema_walk/,
files named colourfont-*): the fixtures of the colour and font peer tests (fonts of every
kind by reportlab, PyMuPDF and ghostscript, shadings of types 1 to 7, patterns, Separation
and DeviceN spaces, ICC-based and palette images, the crafted file with every colour-space
family, function type and font structure), when their makers are installed, and small
hostile files written from bytes: colour spaces whose base is themselves, an Indexed table
of every kind, DeviceN attributes that loop, functions whose parts are themselves, a
pattern whose resources hold the pattern, a shading pattern whose shading is the pattern,
a Type 0 font that is its own descendant, Type 3 glyph resources that lead back to the
font, width arrays nested deep, and values of the wrong kind under every typed key.

    /usr/bin/python3 fuzz/rudadu/schema/make_schema_colourfont_seeds.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "schema_walk")
FIXTURES = os.path.join(ROOT, "rudadu", "tests", "schema", "pdfcontext_colourfont_fixtures.py")


def write(name, objects):
    """A classic file of the objects numbered from 1, object 1 the catalog; an object that
    starts with "<<" and holds "\nstream\n" is written as it stands (a stream)."""
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        data = body.encode("latin-1") if isinstance(body, str) else body
        out += b"%d 0 obj\n" % i + data + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def stream(dictionary, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def page_with(resources):
    """Catalog, pages, page (objects 1 to 3); the page's resources are object 4."""
    return [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R >>",
        resources,
    ]


def hostile():
    # Colour spaces: bases that are the space itself, tables of every kind, attributes
    # whose colorants and process lead back, short and long arrays.
    write("colourfont-colourspace-loops.pdf", page_with(
        "<< /ColorSpace << /A 5 0 R /B 6 0 R /C 7 0 R /D 8 0 R /E [/Indexed] /F [/Pattern /Pattern] "
        "/G [/DeviceN] /H [/ICCBased 9 0 R 9 0 R] /I [5 0 R] /J [/Separation 5 0 R 5 0 R 5 0 R 5 0 R] "
        "/K [/Lab 5 0 R] /L [/CalRGB [1 2 3]] /M [/Indexed /DeviceRGB -7 [1 2]] /N [/Indexed 4 0 R 2 10 0 R] "
        "/O /Pattern /P [/Pattern] /Q [/DeviceRGB] /R [] /S [[/DeviceRGB]] /T [/DeviceN [1 (x) 5 0 R] 5 0 R 11 0 R 8 0 R] "
        "/U (DeviceRGB) /V 7 >> >>") + [
        "[/Indexed 5 0 R 255 5 0 R]",
        "[/Pattern 6 0 R]",
        "[/Separation /Spot 7 0 R 11 0 R]",
        "[/DeviceN [/Cyan /Spot] 8 0 R 11 0 R << /Subtype /NChannel /Colorants << /Spot 8 0 R /Cyan 5 0 R /X 12 >> "
        "/Process << /ColorSpace 8 0 R /Components 8 0 R >> /MixingHints 8 0 R >>]",
        stream("/N 3 /Alternate 9 0 R /Metadata 9 0 R /Filter /FlateDecode /DecodeParms 9 0 R", "x"),
        stream("/Filter [/ASCIIHexDecode 10 0 R] /DecodeParms [null << /Predictor 2 >>] /F 10 0 R", "ff00"),
        "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 11 0 R] /Bounds [0.5] /Encode [0 1 0 1] /Range 11 0 R >>",
    ])
    # Functions: every FunctionType value, parts that are themselves, arrays of arrays.
    write("colourfont-functions.pdf", page_with(
        "<< /Shading << /S0 5 0 R /S1 6 0 R /S2 7 0 R /S3 8 0 R /S4 9 0 R /S5 10 0 R >> "
        "/ColorSpace << /T0 [/Separation /a /DeviceGray 11 0 R] /T1 [/Separation /b /DeviceGray 12 0 R] "
        "/T2 [/Separation /c /DeviceGray 13 0 R] /T3 [/Separation /d /DeviceGray [11 0 R [12 0 R]]] "
        "/T4 [/Separation /e /DeviceGray /Identity] /T5 [/Separation /f /DeviceGray 14 0 R] >> >>") + [
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 11 0 R >>",
        "<< /ShadingType 2 /ColorSpace 6 0 R /Function [11 0 R 12 0 R 13 0 R] >>",
        "<< /ShadingType 3 /ColorSpace [/Indexed 6 0 R 1 (ab)] /Function 7 0 R >>",
        stream("/ShadingType 4 /ColorSpace /DeviceRGB /Function 8 0 R /BitsPerCoordinate 8", "abc"),
        stream("/ShadingType 9 /Function 11 0 R", ""),
        "<< /ShadingType 2.0 /Function << /FunctionType 2.9 /Range [0 1 (x)] >> /ColorSpace [/Pattern 10 0 R] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R 13 0 R] /Range [11 0 R] /Encode 11 0 R >>",
        stream("/FunctionType 4 /Domain [0 1] /Range [0 1] /Encode 12 0 R /Decode [12 0 R]", "{ dup }"),
        stream("/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 1] /Decode 13 0 R", "ab"),
        "<< /FunctionType 1 /Range [0 1] >>",
    ])
    # Patterns: a tiling pattern whose resources hold itself and the page's resources, a
    # shading pattern whose shading is the pattern, PatternType of every kind.
    write("colourfont-patterns.pdf", page_with(
        "<< /Pattern << /P1 5 0 R /P2 6 0 R /P3 7 0 R /P4 << /PatternType 3 >> /P5 << /PatternType (1) >> /P6 8 >> "
        "/Shading << /Sh 6 0 R >> >>") + [
        stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox 5 0 R /XStep 1 /YStep 1 "
               "/Resources << /Pattern << /Self 5 0 R /Other 6 0 R >> /ColorSpace << /C [/Pattern 5 0 R] >> "
               "/Font << /F 9 0 R >> /XObject << /X 5 0 R >> >> /Matrix [5 0 R 1 2] /Filter 5 0 R", "0 0 1 1 re f"),
        "<< /PatternType 2 /ShadingType 2 /Shading 6 0 R /ExtGState 6 0 R /ColorSpace 6 0 R /Function 6 0 R >>",
        "<< /PatternType 1 /Resources 4 0 R /BBox [0 0 1 1] >>",
        "<< /PatternType 2 /Shading << /ShadingType 7 /ColorSpace [/ICCBased 8 0 R] /Function 8 0 R >> >>",
        "<< /Type /Font /Subtype /Type3 /Resources 4 0 R /CharProcs << /a 5 0 R >> >>",
    ])
    # Fonts: a Type 0 font that is its own descendant, descendants of every subtype, Type 3
    # glyph resources that lead back to the font, encodings and widths of every kind.
    deep_w = "[" * 200 + "1" + "]" * 200
    write("colourfont-fonts.pdf", page_with(
        "<< /Font << /F0 5 0 R /F1 6 0 R /F2 7 0 R /F3 8 0 R /F4 9 0 R /F5 10 0 R /F6 << /Subtype /MMType1 /Encoding 12 >> "
        "/F7 << >> /F8 11 0 R /F9 (x) /FA << /Subtype /CIDFontType2 /W 11 0 R /ToUnicode 5 0 R >> >> "
        "/ExtGState << /G << /Font [5 0 R 12 13 14] >> /H << /Font 6 0 R >> >> >>") + [
        "<< /Type /Font /Subtype /Type0 /Encoding 5 0 R /DescendantFonts [5 0 R 6 0 R 11 0 R null 7] "
        "/ToUnicode 5 0 R /BaseFont 5 0 R /Name 5 0 R >>",
        "<< /Type /Font /Subtype /Type3 /CharProcs << /a 6 0 R /b 12 0 R /c null >> /Resources << /Font << /Me 6 0 R "
        "/Up 5 0 R >> >> /FontBBox 6 0 R /FontMatrix [6 0 R] /Encoding << /BaseEncoding 6 0 R /Differences 6 0 R >> "
        "/Widths 6 0 R /FontDescriptor 6 0 R >>",
        "<< /Type /Font /Subtype /TrueType /FontDescriptor 8 0 R /Encoding 7 0 R /Widths [1 [2]] >>",
        "<< /Type /FontDescriptor /Subtype /CIDFontType0 /FontFile 8 0 R /FontFile2 12 0 R /FontFile3 11 0 R "
        "/CIDSet 8 0 R /FD << /F 8 0 R >> /Style 8 0 R /Lang 8 0 R /CharSet 8 0 R /FontBBox [8 0 R] /Flags (x) >>",
        "<< /Subtype /CIDFontType0 /W [1 [2 3] 4 5 6.5 " + deep_w + " 9 0 R] /W2 9 0 R /CIDToGIDMap 9 0 R "
        "/FontDescriptor 8 0 R /CIDSystemInfo 9 0 R >>",
        "<< /Subtype /Type0 /Encoding 12 0 R /DescendantFonts 10 0 R >>",
        stream("/Type /CMap /CIDSystemInfo 11 0 R /UseCMap 11 0 R /Length1 -1 /Length2 (x) /Metadata 11 0 R "
               "/Subtype /CIDFontType0C /Filter /LZWDecode", "begincmap"),
        stream("/Length1 99999999999 /Length2 -5 /Length3 1 /Metadata 12 0 R", "\x00\x01"),
    ])


def fixtures():
    if not os.path.exists("/usr/bin/python3"):
        return
    with tempfile.TemporaryDirectory() as tmp:
        out = subprocess.run(["/usr/bin/python3", FIXTURES, tmp], capture_output=True, text=True)
        for name in out.stdout.split():
            src = os.path.join(tmp, name)
            # Small files only: the fuzzer mutates better and replays fast.
            if os.path.getsize(src) <= 64 * 1024:
                shutil.copy(src, os.path.join(HERE, "colourfont-" + name))


def main():
    os.makedirs(HERE, exist_ok=True)
    hostile()
    fixtures()
    for name in sorted(os.listdir(HERE)):
        if name.startswith("colourfont-"):
            print(name)


if __name__ == "__main__":
    sys.exit(main())
