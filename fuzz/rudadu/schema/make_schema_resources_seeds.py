#!/usr/bin/python3
"""Writes the resource seeds of schema_walk_fuzz into corpus/schema_walk/ (names starting
with "resources-"): pages whose resources hold images with every kind of mask, soft masks
and alternates, forms and groups of every kind, XObjects chosen without a Subtype, graphics
states with fonts, transfer and generation functions and soft masks, streams with filter
and decode-parameter arrays, JBIG2 globals and external files, property lists and optional
content, tiling and shading patterns, shadings and fonts; hostile variants where forms and
patterns hold themselves in their resources, soft masks lead back to their graphics state,
and every typed key has a value of the wrong kind; and the image fixtures of the resource
tests (pikepdf, ps2pdf), where their producers are installed.

    /usr/bin/python3 fuzz/rudadu/schema/make_schema_resources_seeds.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
HERE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "corpus", "schema_walk")
sys.path.insert(0, os.path.join(ROOT, "rudadu", "tests", "schema"))

import pdfcontext_walk_fixtures as fixtures  # noqa: E402


def page_file(name, resources, extra):
    """A one-page file: 1 catalog, 2 pages, 3 page, 4 resources, 5 content, then extra
    objects by number (a string body, or a (dictionary, data) pair for a stream)."""
    w = fixtures.Writer()
    w.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    w.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    w.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R /Contents 5 0 R >>")
    w.add(4, resources)
    w.stream(5, "", b"q /GS0 gs /Im0 Do /Fm0 Do Q")
    for n, body in extra.items():
        if isinstance(body, tuple):
            w.stream(n, body[0], body[1])
        else:
            w.add(n, body)
    w.write(os.path.join(HERE, name), 1)


def xobjects():
    page_file("resources-xobjects.pdf",
              "<< /ProcSet [/PDF /ImageB /ImageC /ImageI] /XObject << /Im0 10 0 R /Im1 11 0 R /Im2 12 0 R "
              "/Im3 13 0 R /Im4 14 0 R /Fm0 20 0 R /Fm1 21 0 R /Fm2 22 0 R /Fm3 23 0 R /X0 24 0 R /X1 25 0 R "
              "/X2 26 0 R /Ps 27 0 R >> >>",
              {
                  10: ("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                       "/Mask 15 0 R /SMask 16 0 R /Alternates [<< /Image 17 0 R /DefaultsForPrinting true /OC 30 0 R >> "
                       "<< /Image 15 0 R >>] /Name /Im0 /StructParent 3 /OC 31 0 R /Metadata 32 0 R /OPI << /2.0 << >> >>",
                       b"abcdefghijkl"),
                  11: ("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 "
                       "<000000ffffff>] /Mask [0 1]", b"\x00\x01\x00\x01"),
                  12: ("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask << /A 1 >> "
                       "/SMask /None /Alternates 7", b"abcd"),
                  13: ("/Subtype /Image /ImageMask true /Width 8 /Height 1 /Decode [1 0] /Mask 15 0 R", b"\xaa"),
                  14: ("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 33 0 R]", b"abc"),
                  15: ("/Subtype /Image /ImageMask true /Width 8 /Height 2", b"\x0f\xf0"),
                  16: ("/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 16 0 R "
                       "/Matte [0 0 0]", b"abcd"),
                  17: ("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Alternates "
                       "[<< /Image 10 0 R >>]", b"abc"),
                  20: ("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 0 0] /Resources 4 0 R "
                       "/Group << /S /Transparency /CS [/ICCBased 33 0 R] /I true /K false >> /Ref << /F (x.pdf) "
                       "/Page 1 >> /PieceInfo << /App << /Private 1 >> >> /Metadata 32 0 R", b"/Im0 Do"),
                  21: ("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Knockout >> /Resources << /XObject << /Me 21 0 R "
                       ">> >>", b"/Me Do"),
                  22: ("/Subtype /Form /BBox [0 0 1 1] /Group /Transparency /OC 31 0 R /AF [<< /F (a) >>]", b""),
                  23: ("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /Pattern >>", b""),
                  24: ("/BBox [0 0 1 1] /Resources << /Font << /F0 40 0 R >> >>", b""),
                  25: ("/Width 2", b""),
                  26: ("/Width 2.5 /BBox 3", b""),
                  27: ("/Type /XObject /Subtype /PS /BBox [0 0 1 1] /Level1 28 0 R", b"%!"),
                  28: ("/Filter /ASCIIHexDecode", b"00>"),
                  30: "<< /Type /OCG /Name (a) /Intent /View /Usage << /Print << /PrintState /ON >> >> >>",
                  31: "<< /Type /OCMD /OCGs [30 0 R 31 0 R null] /P /AllOn /VE [/And 30 0 R] >>",
                  32: ("/Type /Metadata /Subtype /XML", b"<x/>"),
                  33: ("/N 3 /Alternate /DeviceRGB /Metadata 32 0 R /Range [0 1 0 1 0 1]", b"icc"),
                  40: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
              })


def gstates():
    page_file("resources-gstate.pdf",
              "<< /ExtGState << /GS0 10 0 R /GS1 11 0 R /GS2 << /SMask /None /TR /Identity /BG /Default >> >> "
              "/Font << /F0 20 0 R >> /XObject << /Fm0 12 0 R >> >>",
              {
                  10: "<< /Type /ExtGState /Font [20 0 R 12] /BG 13 0 R /BG2 /Default /UCR 14 0 R /UCR2 /Default "
                      "/TR [/Identity 13 0 R 14 0 R /Identity] /TR2 14 0 R /SMask << /S /Luminosity /G 12 0 R "
                      "/BC [0] /TR 13 0 R >> /LW 2 /D [[3] 0] /BM [/Multiply /Normal] /CA 0.5 /ca 0.5 /AIS false >>",
                  11: "<< /Font [20 0 R] /TR [/Identity] /TR2 [1 2 3 4 5] /SMask 12 0 R /BG [/Default] /UCR (x) >>",
                  12: ("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceGray >> /Resources "
                       "<< /ExtGState << /Back 10 0 R >> >>", b"/Back gs"),
                  13: ("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 1] "
                       "/Decode [0 1]", b"\x00\xff"),
                  14: "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 /Range [0 1] >>",
                  20: "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 33 /Widths [250 300] "
                      "/Encoding /WinAnsiEncoding >>",
              })


def streams():
    page_file("resources-streams.pdf",
              "<< /XObject << /Im0 10 0 R /Im1 11 0 R /Im2 12 0 R >> /Properties << /MC0 20 0 R /MC1 21 0 R "
              "/MC2 22 0 R /MC3 << /Metadata 22 0 R /AF [] >> >> >>",
              {
                  10: ("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                       "/Filter [/ASCIIHexDecode /JBIG2Decode] /DecodeParms [null << /JBIG2Globals 13 0 R >>]",
                       b"00>"),
                  11: ("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                       "/F << /Type /Filespec /F (ext.bin) /EF << /F 14 0 R >> >> /FFilter /FlateDecode "
                       "/FDecodeParms << /Predictor 12 >> /DL 1", b""),
                  12: ("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /F (ext.bin) "
                       "/FFilter [/A85 /Fl] /FDecodeParms [<< >> null 15 0 R] /DecodeParms 15 0 R /Filter 7",
                       b"a"),
                  13: ("/Filter /ASCIIHexDecode /DecodeParms << /JBIG2Globals 13 0 R >>", b"00>"),
                  14: ("/Type /EmbeddedFile /Params << /Size 1 /ModDate (D:2020) >>", b"x"),
                  15: ("/JBIG2Globals 13 0 R /Columns 1", b""),
                  20: "<< /Type /OCG /Name (layer) >>",
                  21: "<< /Type /OCMD /OCGs 20 0 R >>",
                  22: ("/Type /Metadata /Subtype /XML", b"<x/>"),
              })


def patterns_and_fonts():
    page_file("resources-patterns-fonts.pdf",
              "<< /Pattern << /P0 10 0 R /P1 11 0 R /P2 << /PatternType 3 >> >> /Shading << /Sh0 12 0 R /Sh1 13 0 R >> "
              "/ColorSpace << /CS0 [/Separation /Spot /DeviceCMYK 14 0 R] /CS1 [/DeviceN [/A /B] /DeviceRGB 14 0 R "
              "<< /Subtype /NChannel /Colorants << /A [/Separation /A /DeviceRGB 14 0 R] >> >>] /CS2 [/Pattern "
              "/DeviceRGB] /CS3 [/Lab << /WhitePoint [1 1 1] >>] >> /Font << /F0 20 0 R /F1 21 0 R /F2 22 0 R >> >>",
              {
                  10: ("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Matrix [1 0 0 1 0 0] "
                       "/Resources << /Pattern << /Me 10 0 R >> /XObject << /Im 15 0 R >> >>", b"/Me scn"),
                  11: "<< /PatternType 2 /Shading 12 0 R /ExtGState << /CA 1 >> /Matrix [1 0 0 1 0 0] >>",
                  12: "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function [14 0 R 14 0 R] >>",
                  13: ("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                       "/Decode [0 1 0 1 0 1] /Function 16 0 R", b"\x00\x00\x00\x00"),
                  14: "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>",
                  15: ("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", b"a"),
                  16: ("/FunctionType 4 /Domain [0 1] /Range [0 1]", b"{ }"),
                  20: "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs "
                      "<< /a 23 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1] "
                      "/Resources << /Font << /Self 20 0 R >> /XObject << /Im 15 0 R >> >> >>",
                  21: "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 24 0 R /DescendantFonts [25 0 R] >>",
                  22: "<< /Type /Font /Subtype /MMType1 /BaseFont /Y /FontDescriptor << /FontFile3 26 0 R /CharSet (/a) >> >>",
                  23: ("", b"1 0 0 0 1 1 d1"),
                  24: ("/Type /CMap /CMapName /X /CIDSystemInfo << /Registry (A) /Ordering (B) /Supplement 0 >> "
                       "/UseCMap /Identity-H", b"begincmap endcmap"),
                  25: "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /W [1 [2 3] 4 5 6] /W2 [1 [2 3 4]] "
                      "/FontDescriptor << /FontFile3 26 0 R /CIDSet 27 0 R /Style << /Panose <00> >> /FD << >> >> >>",
                  26: ("/Subtype /CIDFontType0C /Length1 7", b"cff"),
                  27: ("", b"\xff"),
              })


def wrong_kinds():
    page_file("resources-wrong-kinds.pdf",
              "<< /ExtGState [1 2] /ColorSpace /DeviceRGB /Pattern 3 /Shading (x) /XObject << /Im0 /Name "
              "/Fm0 [10 0 R] /X 10 0 R >> /Font [10 0 R] /ProcSet << /PDF true >> /Properties 4 0 R /extgstate << >> >>",
              {
                  10: ("/Subtype /Form /BBox 1 /Matrix << >> /Resources 10 0 R /Ref [] /Metadata 7 /OPI [] "
                       "/StructParent /S /StructParents (x) /Name 5 /OC [] /AF << >> /Group [/S] /Filter << >> "
                       "/DecodeParms 1.5 /F [] /FFilter true /FDecodeParms (x) /Mask 10 0 R /SMask 10 0 R", b""),
              })


def fixtures_of_the_tests():
    script = os.path.join(ROOT, "rudadu", "tests", "schema", "pdfcontext_resources_fixtures.py")
    with tempfile.TemporaryDirectory() as tmp:
        out = subprocess.run([sys.executable, script, "images", tmp], capture_output=True, text=True).stdout
        for line in out.splitlines():
            name = line.strip()
            if name in ("pikepdf.pdf", "ps2pdf.pdf"):
                shutil.copy(os.path.join(tmp, name), os.path.join(HERE, "resources-" + name))


def main():
    os.makedirs(HERE, exist_ok=True)
    xobjects()
    gstates()
    streams()
    patterns_and_fonts()
    wrong_kinds()
    fixtures_of_the_tests()
    return 0


if __name__ == "__main__":
    sys.exit(main())
