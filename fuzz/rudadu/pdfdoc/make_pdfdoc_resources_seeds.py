#!/usr/bin/env python3
"""Writes the seed corpus of pdfdoc_resources_fuzz into corpus/pdfdoc_resources_fuzz/:
whole PDF files with page trees that lend boxes, rotation and resources to their pages,
pages with their own boxes and resources, transparency groups, Info dictionaries of every
value kind, and broken trees (counts that lie, kids that are no pages, a node that is its
own kid, a missing Kids); and for the resource walk (res-*) resource dictionaries of every
category: colour spaces of every family, shadings of types 1 to 7 over functions of types
0, 2, 3 and 4, images in every filter with colour-key, stencil and soft masks, ExtGState
keys, entries that yield no wrapper between good ones, and loops (a soft mask that is its
own, an Indexed base that is itself, a stitching function among its own parts). Run from
this folder; the seeds are committed."""
import os
import zlib

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(HERE, "corpus", "pdfdoc_resources_fuzz")


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf(objects, trailer=b""):
    out = b"%PDF-1.7\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(objects) + 1) + trailer + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return out


CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
CONTENT = stream(b"", b"0 0 m 10 10 l S")

SEEDS = {
    # What fuzzing left of a damaged tree whose second page the tree hands out but does not
    # find again by its dictionary: finalising it must not append it.
    "damaged-tree-min": b'%PDF-.\n1 0 obj<</Type/Catalog/Pages<</Kids[3 0 R 7 0 R]/Count 2\n3 0 obj<< /Kids [4 0 R 5 0 R ] /Count 1 4 0 obj<</Parent 3 0 R>\n5 0 obj<<\n7 0 obj<<',
    "inherited": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
        b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 500 700] "
        b"/CropBox [10 20 490 690] /Rotate 90 /Resources << /Font << /F1 8 0 R >> >> >>",
        b"<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
        b"<< /Type /Page /Parent 3 0 R /Rotate 0 /ArtBox [50 60 300 400] /Contents [7 0 R 7 0 R] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 600] /TrimBox [10 10 390 590] "
        b"/BleedBox [7 7 393 593] /Resources << >> /Rotate 270 /Group << /S /Transparency /K true >> >>",
        CONTENT,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ], b"/Info 9 0 R "),
    "flate-content": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate -90 >>",
        stream(b"/Filter /FlateDecode", zlib.compress(b"q 1 0 0 1 5 5 cm 0 0 m 10 10 l S Q")),
    ]),
    "count-lies": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>",
        b"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>",
    ]),
    "kid-not-page": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R null 7] /Count 5 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
        b"42",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Rotate 45 >>",
    ]),
    "self-kid": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    ]),
    "no-kids": pdf([CATALOG, b"<< /Type /Pages /Count 4 >>"]),
    "boxes-odd": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [100 200 0] /CropBox [1e30 -1e30 5 (x)] /ArtBox 7 "
        b"/Rotate 1e20 /Resources 9 /Group << /K 1 >> /Contents 99 0 R >>",
    ]),
    "info-kinds": pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R >>",
        b"<< /Title (Caf\xe9 \x85 Stra\xdfe) /Author <FEFF65E5672C8A9E00200416> /Trapped /True /Number 7 "
        b"/Array [1 2] /Dict << /A 1 >> /Date (D:20240102030405+01'00') /Odd <FEFFD800> /Empty () >>",
    ], b"/Info 4 0 R "),
}


# --- The resource walk ------------------------------------------------------------------

def one_page(resources, extra):
    """A page whose Resources are the bytes; extra objects are numbered from 4."""
    return pdf([
        CATALOG,
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources + b" >>",
    ] + extra)


def image(entries, data):
    return stream(b"/Type /XObject /Subtype /Image " + entries, data)


EXP = b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 1] /N 1.5 >>"
SAMPLED = stream(b"/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 /Order 3",
                 bytes([0, 0, 0, 255, 255, 255]))
POSTSCRIPT = stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", b"{ dup dup }")

SEEDS.update({
    "res-every-category": one_page(
        b"<< /ProcSet [/PDF /ImageB] /ColorSpace << /C0 [/Pattern /DeviceRGB] /C1 /Pattern /C2 [/CalGray << "
        b"/WhitePoint [1 1 1] >>] >> /Shading << /S0 4 0 R >> /XObject << /I0 5 0 R /F0 6 0 R /P0 7 0 R >> "
        b"/Font << /F1 8 0 R /F3 9 0 R >> /ExtGState << /G0 << /TR /Identity /LW 1 /BG2 /Default /UCR 4 0 R "
        b"/HT /Default /Font [8 0 R 10] >> >> /Pattern << /P0 << /PatternType 2 /Shading 4 0 R >> >> "
        b"/Properties << /M0 << >> >> /Private << /A 1 >> >>",
        [b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " + EXP + b" >>",
         image(b"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x00\xff"),
         stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", b"0 0 m"),
         stream(b"/Type /XObject /Subtype /PS", b"%"),
         b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 65 "
         b"/LastChar 65 /Widths [1] /Encoding << /Differences [65 /a] >> /CharProcs << /a 10 0 R >> >>",
         stream(b"", b"1 0 d0")]),
    "res-shadings": one_page(
        b"<< /Shading << /S1 4 0 R /S2 5 0 R /S3 6 0 R /S4 7 0 R /S5 8 0 R /S6 9 0 R /S7 10 0 R /Bad 11 0 R "
        b"/Again 5 0 R >> >>",
        [b"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [2 0 0 2 0 0] /Function "
         b"<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>",
         b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Domain [0 2] /Extend [true true] "
         b"/Function 12 0 R /Background [1 0 0] /BBox [5 5 0 0] /AntiAlias true >>",
         b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 1 1 5] /Function [13 0 R 13 0 R 13 0 R] >>",
         stream(b"/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                b"/BitsPerFlag 8 /Decode [0 1 0 1 0 1]", bytes(range(12))),
         stream(b"/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 16 "
                b"/VerticesPerRow 2 /Decode [0 1 0 1 0 1]", bytes(range(24))),
         stream(b"/ShadingType 6 /ColorSpace /DeviceCMYK /BitsPerCoordinate 32 /BitsPerComponent 4 "
                b"/BitsPerFlag 2 /Decode [0 1]", bytes(range(40))),
         stream(b"/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 24 /BitsPerComponent 12 "
                b"/BitsPerFlag 8 /Function 14 0 R /Decode [0 1 0 1 0 1]", bytes(range(60))),
         b"<< /ShadingType 2 /Coords [0 0 1 0] /Function " + EXP + b" >>",
         b"<< /FunctionType 3 /Domain [0 1] /Functions [" + EXP + b" 13 0 R] /Bounds [0.5] "
         b"/Encode [0 1 1 0] >>",
         SAMPLED,
         POSTSCRIPT]),
    "res-colour-spaces": one_page(
        b"<< /ColorSpace << /G /DeviceGray /R /DeviceRGB /K /DeviceCMYK /CG [/CalGray << /WhitePoint [0.9 1 1] "
        b"/Gamma 2 >>] /CR [/CalRGB << /WhitePoint [0.9 1 1] /Matrix [1 0 0 0 1 0 0 0] >>] /L [/Lab << "
        b"/WhitePoint [0.9 1 1] /Range [-1 1] >>] /I [/ICCBased 4 0 R] /X [/Indexed /DeviceRGB 255 <00ff00>] "
        b"/XS [/Indexed 5 0 R 1 <0080>] /S 5 0 R /N [/DeviceN [/A /B /None] /DeviceCMYK 6 0 R << /Subtype "
        b"/NChannel /Colorants << /A 5 0 R /C [/Separation /C /DeviceGray " + EXP + b"] >> /Process << "
        b"/ColorSpace /DeviceCMYK /Components [/Cyan /Magenta] >> >>] /P [/Pattern [/Indexed /DeviceGray 1 "
        b"<00ff>]] /Self 7 0 R /Odd [/Separation] /Num 12 >> >>",
        [stream(b"/N 3 /Alternate /DeviceRGB", b"not a profile at all"),
         b"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C1 [0 0 1 0] /N 1 >>]",
         POSTSCRIPT,
         b"[/Indexed 7 0 R 1 <0000>]"]),
    "res-images": one_page(
        b"<< /XObject << /Raw 4 0 R /Hex 5 0 R /Rl 6 0 R /Lzw 7 0 R /Fax 8 0 R /Pred 9 0 R /Key 10 0 R "
        b"/Stencil 11 0 R /Soft 12 0 R /Loop 14 0 R /Jb 15 0 R /Jpx 17 0 R /Dct 18 0 R /Chain 19 0 R "
        b"/Again 4 0 R >> >>",
        [image(b"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Intent /Saturation "
               b"/Decode [1 0 1 0 1 0]", bytes(range(12))),
         image(b"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4 /Filter /ASCIIHexDecode",
               b"5a>"),
         image(b"/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode",
               b"\x03abcd\x80"),
         image(b"/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /LZWDecode "
               b"/DecodeParms << /EarlyChange 0 >>", b"\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01"),
         image(b"/Width 8 /Height 1 /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 "
               b"/BlackIs1 true /EncodedByteAlign true >>", b"\x26\xa0"),
         image(b"/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/ASCIIHexDecode "
               b"/FlateDecode] /DecodeParms [null << /Predictor 12 /Colors 3 /Columns 3 >>]",
               zlib.compress(b"\x02" + bytes(9)).hex().encode() + b">"),
         image(b"/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 0 10 0 10]",
               bytes(6)),
         image(b"/Width 8 /Height 2 /ImageMask true /Decode [1 0] /Interpolate true", b"\xa5\x5a"),
         image(b"/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 13 0 R", bytes(12)),
         image(b"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0.5 0.5 0.5]",
               bytes(4)),
         image(b"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 14 0 R", b"\x00"),
         image(b"/Width 8 /Height 1 /ImageMask true /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals "
               b"16 0 R >>", b"\x00\x00\x00\x00"),
         stream(b"", b"\x00\x00\x00\x00\x00"),
         image(b"/Width 1 /Height 1 /Filter /JPXDecode /SMaskInData 1", b"\x00\x00\x00\x0cjP  "),
         image(b"/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode "
               b"/DecodeParms << /ColorTransform 0 >> /Decode [1 0 1 0 1 0 1 0]", b"\xff\xd8\xff\xd9"),
         image(b"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/FlateDecode /Foo]",
               b"x")]),
    "res-passed-over": one_page(
        b"<< /Shading << /A 4 0 R /B 99 0 R /C 5 0 R /D 4 0 R >> /Font << /X 98 0 R /Y 6 0 R >> "
        b"/XObject << /I 7 0 R /J 97 0 R >> /ColorSpace << /Q /Nothing /R [/Pattern /Pattern] >> "
        b"/ExtGState 8 0 R >>",
        [b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 "
         b"/Domain [0 1] /C1 [1] /N 1 >> >>",
         b"<< /ShadingType 9 /ColorSpace /DeviceGray >>",
         b"(not a font)",
         image(b"/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x00"),
         b"<< /G0 8 0 R /G1 << /TR2 [/Identity /Identity /Identity /Identity] >> >>"]),
})


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
