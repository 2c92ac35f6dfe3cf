#!/usr/bin/python3
"""Fixtures of the colour and font schema peer tests, made at test time.

    pdfcontext_colourfont_fixtures.py OUTDIR

writes into OUTDIR the files that its makers can make (a maker whose module or tool is
missing is left out, and its file with it) and prints one line per file written:

  fonts_reportlab.pdf  standard Type 1, embedded TrueType (Liberation), a CID font with a
                       predefined CMap, a form XObject that shows text
  fonts_fitz.pdf       Type 0 fonts embedded by PyMuPDF: a CFF-based CID font (URW
                       OpenType) and a TrueType-based one (Liberation), subset
  fonts_gs.pdf         ghostscript: embedded Type 1C fonts and a Type 3 font
  shadings_gs.pdf      ghostscript: shadings of types 1 to 7 by shfill, coloured and
                       uncoloured tiling patterns, a shading pattern, Separation and DeviceN
                       spaces with tint procedures, an indexed image
  images_icc.pdf       img2pdf: an image with an embedded ICC profile, a palette image
  crafted.pdf          pikepdf: every colour-space family, DeviceN attributes, functions of
                       types 0, 2, 3 and 4, an Indexed lookup stream, an ICC profile with an
                       alternate, a tiling pattern with a filter, a Type 3 font with glyph
                       procedures, a Type 0 font with an embedded CMap and W/W2 widths
"""

import os
import shutil
import subprocess
import sys

OUT = sys.argv[1]

LIBERATION = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
URW_OTF = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf"


def done(name):
    print(name)


def fonts_reportlab():
    from reportlab.lib.pagesizes import A5
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.cidfonts import UnicodeCIDFont
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas

    path = os.path.join(OUT, "fonts_reportlab.pdf")
    c = canvas.Canvas(path, pagesize=A5, pageCompression=1)
    c.setFont("Helvetica", 12)
    c.drawString(40, 500, "Standard Helvetica")
    c.setFont("Times-Bold", 12)
    c.drawString(40, 480, "Standard Times-Bold")
    if os.path.exists(LIBERATION):
        pdfmetrics.registerFont(TTFont("Liberation", LIBERATION))
        c.setFont("Liberation", 12)
        c.drawString(40, 460, "Embedded TrueType")
    pdfmetrics.registerFont(UnicodeCIDFont("HeiseiMin-W3"))
    c.setFont("HeiseiMin-W3", 12)
    c.drawString(40, 440, "\u6f22\u5b57")
    c.beginForm("Label")
    c.setFont("Courier", 10)
    c.drawString(0, 0, "In a form")
    c.endForm()
    c.doForm("Label")
    c.showPage()
    c.setFont("Helvetica", 12)
    c.drawString(40, 500, "Second page")
    c.save()
    done("fonts_reportlab.pdf")


def fonts_fitz():
    import fitz

    doc = fitz.open()
    page = doc.new_page()
    y = 72
    if os.path.exists(URW_OTF):
        page.insert_text((72, y), "CFF-based CID font", fontname="c059", fontfile=URW_OTF)
        y += 30
    if os.path.exists(LIBERATION):
        page.insert_text((72, y), "Liberation via PyMuPDF \u0141\u00f3d\u017a", fontname="lib", fontfile=LIBERATION)
        y += 30
    page.insert_text((72, y), "Base 14", fontname="helv")
    # Only the glyphs shown, so the file stays small.
    doc.subset_fonts()
    doc.save(os.path.join(OUT, "fonts_fitz.pdf"), garbage=3, deflate=True)
    done("fonts_fitz.pdf")


FONTS_PS = r"""%!PS
<< /PageSize [400 300] >> setpagedevice
/Times-Roman findfont 14 scalefont setfont 20 250 moveto (Embedded by ghostscript) show
/Courier-Bold findfont 14 scalefont setfont 20 230 moveto (Courier Bold) show
/Boxes 8 dict begin
  /FontType 3 def
  /FontMatrix [0.001 0 0 0.001 0 0] def
  /FontBBox [0 0 750 750] def
  /Encoding 256 array def
  0 1 255 { Encoding exch /.notdef put } for
  Encoding 65 /box put
  Encoding 66 /bar put
  /CharProcs 3 dict def
  CharProcs begin
    /.notdef { } def
    /box { 0 0 750 750 rectfill } def
    /bar { 0 0 200 750 rectfill } def
  end
  /BuildGlyph { 1000 0 0 0 750 750 setcachedevice exch /CharProcs get exch 2 copy known not { pop /.notdef } if get exec } def
  /BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } def
  currentdict
end
/Boxes exch definefont pop
/Boxes findfont 20 scalefont setfont 20 180 moveto (ABAB) show
showpage
"""

SHADINGS_PS = r"""%!PS
<< /PageSize [600 600] >> setpagedevice
/F2 << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> def
% type 1: function-based, a sampled function
gsave 10 10 100 100 rectclip
<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [100 0 0 100 10 10]
   /Function << /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8
                /DataSource <00FFFF00> >> >> shfill
grestore
% type 2: axial, an exponential function
gsave 120 10 100 100 rectclip
<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [120 0 220 0] /Function F2 /Extend [true true] >> shfill
grestore
% type 3: radial, a stitching function
gsave 230 10 100 100 rectclip
<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [280 60 0 280 60 50]
   /Function << /FunctionType 3 /Domain [0 1] /Functions [F2 << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 1 0] /N 1 >>]
                /Bounds [0.5] /Encode [0 1 0 1] >> /Extend [true true] >> shfill
grestore
% type 4: free-form triangles
gsave 340 10 100 100 rectclip
<< /ShadingType 4 /ColorSpace /DeviceRGB
   /DataSource [0 340 10 1 0 0  0 440 10 0 1 0  0 390 110 0 0 1] >> shfill
grestore
% type 5: lattice
gsave 450 10 100 100 rectclip
<< /ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 2
   /DataSource [450 10 1 0 0  550 10 0 1 0  450 110 0 0 1  550 110 1 1 0] >> shfill
grestore
% type 6: Coons patch
gsave 10 130 100 100 rectclip
<< /ShadingType 6 /ColorSpace /DeviceRGB
   /DataSource [0  10 130  10 163  10 196  10 230  43 230  76 230  110 230  110 196  110 163  110 130  76 130  43 130
                1 0 0  0 1 0  0 0 1  1 1 0] >> shfill
grestore
% type 7: tensor-product patch
gsave 120 130 100 100 rectclip
<< /ShadingType 7 /ColorSpace /DeviceRGB
   /DataSource [0  120 130  120 163  120 196  120 230  153 230  186 230  220 230  220 196  220 163  220 130  186 130  153 130
                153 163  153 196  186 196  186 163
                1 0 0  0 1 0  0 0 1  1 1 0] >> shfill
grestore
% a coloured tiling pattern
<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10
   /PaintProc { pop 1 0 0 setrgbcolor 0 0 5 5 rectfill 0 0 1 setrgbcolor 5 5 5 5 rectfill } >>
matrix makepattern /Coloured exch def
/Pattern setcolorspace Coloured setcolor 230 130 100 100 rectfill
% an uncoloured tiling pattern
<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8
   /PaintProc { pop 0 0 4 4 rectfill } >>
matrix makepattern /Uncoloured exch def
[/Pattern /DeviceRGB] setcolorspace 0 0.5 0 Uncoloured setcolor 340 130 100 100 rectfill
% a shading pattern
<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [450 0 550 0]
   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 1 1] /N 2 >> >> >>
matrix makepattern setpattern 450 130 100 100 rectfill
% Separation and DeviceN with tint procedures
[/Separation /Gold /DeviceCMYK { dup 0.2 mul exch dup 0.5 mul exch 0 exch 0.1 mul }] setcolorspace
0.7 setcolor 10 250 100 100 rectfill
[/DeviceN [/Cyan /Gold] /DeviceCMYK { exch 0 0 4 -1 roll }] setcolorspace
0.3 0.8 setcolor 120 250 100 100 rectfill
% an indexed image
gsave 230 250 translate 100 100 scale
[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>] setcolorspace
<< /ImageType 1 /Width 3 /Height 1 /BitsPerComponent 8 /Decode [0 255] /ImageMatrix [3 0 0 1 0 0]
   /DataSource <000102> >> image
grestore
showpage
"""


def ghostscript(name, ps, settings="/default"):
    if not shutil.which("ps2pdf"):
        return
    src = os.path.join(OUT, name.replace(".pdf", ".ps"))
    with open(src, "w") as f:
        f.write(ps)
    dst = os.path.join(OUT, name)
    r = subprocess.run(["ps2pdf", "-dPDFSETTINGS=" + settings, "-dCompatibilityLevel=1.7", src, dst],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode == 0 and os.path.exists(dst):
        done(name)


def images_icc():
    import img2pdf
    from PIL import Image, ImageCms

    rgb = Image.new("RGB", (8, 8), (200, 40, 40))
    profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    icc_path = os.path.join(OUT, "icc.jpg")
    rgb.save(icc_path, "JPEG", icc_profile=profile)
    palette = Image.new("P", (8, 8), 0)
    palette.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255] + [0] * (253 * 3))
    for x in range(8):
        palette.putpixel((x, x), 2)
    pal_path = os.path.join(OUT, "palette.png")
    palette.save(pal_path)
    with open(os.path.join(OUT, "images_icc.pdf"), "wb") as f:
        f.write(img2pdf.convert([icc_path, pal_path]))
    done("images_icc.pdf")


def crafted():
    import pikepdf
    from pikepdf import Array, Dictionary, Name

    pdf = pikepdf.new()

    def stream(data, **entries):
        s = pikepdf.Stream(pdf, data)
        for k, v in entries.items():
            s[Name("/" + k)] = v
        return s

    def ind(obj):
        return pdf.make_indirect(obj)

    exp = ind(Dictionary(FunctionType=2, Domain=[0, 1], C0=[0], C1=[1], N=1))
    exp2 = ind(Dictionary(FunctionType=2, Domain=[0, 1], C0=[1], C1=[0], N=1))
    stitch = ind(Dictionary(FunctionType=3, Domain=[0, 1], Functions=[exp, exp2], Bounds=[0.5], Encode=[0, 1, 0, 1]))
    calc = ind(stream(b"{ dup 0 0 4 -1 roll }", FunctionType=4, Domain=Array([0, 1]), Range=Array([0, 1] * 4)))
    sampled = ind(stream(b"\x00\xff", FunctionType=0, Domain=Array([0, 1]), Range=Array([0, 1]),
                         Size=Array([2]), BitsPerSample=8, Encode=Array([0, 1]), Decode=Array([0, 1])))
    untyped = ind(stream(b"\x00\x80\xff", Domain=Array([0, 1]), Range=Array([0, 1]), Size=Array([3]),
                         BitsPerSample=8))
    icc = ind(stream(b"not a real profile", N=3, Alternate=Name.DeviceRGB))
    icc_meta = ind(stream(b"<x:xmpmeta/>", Type=Name.Metadata, Subtype=Name.XML))
    icc[Name.Metadata] = icc_meta
    lookup = ind(stream(b"\xff\x00\x00\x00\xff\x00"))
    attrs = Dictionary(Subtype=Name.NChannel,
                       Colorants=Dictionary(Spot=ind(Array([Name.Separation, Name.Spot, Name.DeviceCMYK, calc]))),
                       Process=Dictionary(ColorSpace=Name.DeviceCMYK, Components=[Name.Cyan]))
    spaces = Dictionary(
        CSGray=Array([Name.CalGray, Dictionary(WhitePoint=[0.9505, 1, 1.089])]),
        CSLab=ind(Array([Name.Lab, Dictionary(WhitePoint=[0.9505, 1, 1.089], Range=[-100, 100, -100, 100])])),
        CSICC=ind(Array([Name.ICCBased, icc])),
        CSIndexed=ind(Array([Name.Indexed, Name.DeviceRGB, 1, lookup])),
        CSIndexedStr=Array([Name.Indexed, Array([Name.ICCBased, icc]), 1, pikepdf.String(b"\xff\x00\x00\x00\x00\xff")]),
        CSSep=ind(Array([Name.Separation, Name.Gold, Name.DeviceCMYK, calc])),
        CSSepSampled=Array([Name.Separation, Name.Silver, Name.DeviceGray, sampled]),
        CSSepUntyped=Array([Name.Separation, Name.Copper, Name.DeviceGray, untyped]),
        CSDevN=ind(Array([Name.DeviceN, Array([Name.Cyan, Name.Spot]), Name.DeviceCMYK, calc, attrs])),
        CSPat=Array([Name.Pattern, Name.DeviceRGB]),
        CSPatAlone=Array([Name.Pattern]),
        CSRGB=Name.DeviceRGB,
    )
    axial = ind(Dictionary(ShadingType=2, ColorSpace=ind(Array([Name.Separation, Name.Gold, Name.DeviceCMYK, calc])),
                           Coords=[0, 0, 100, 0], Function=stitch))
    radial = ind(Dictionary(ShadingType=3, ColorSpace=Name.DeviceGray, Coords=[50, 50, 0, 50, 50, 50],
                            Function=Array([exp, exp2])))
    mesh = ind(stream(b"\x00" * 16, ShadingType=4, ColorSpace=Name.DeviceGray, BitsPerCoordinate=8,
                      BitsPerComponent=8, BitsPerFlag=8, Decode=Array([0, 100, 0, 100, 0, 1]),
                      Function=exp))
    tile_content = b"0 0 5 5 re f"
    tile_res = Dictionary(ColorSpace=Dictionary(CSTile=Array([Name.ICCBased, icc])))
    tiling = ind(stream(tile_content, PatternType=1, PaintType=1, TilingType=1, BBox=Array([0, 0, 10, 10]),
                        XStep=10, YStep=10, Resources=tile_res, Matrix=Array([1, 0, 0, 1, 0, 0])))
    shpat = ind(Dictionary(PatternType=2, Shading=mesh, ExtGState=Dictionary(CA=0.5), Matrix=[1, 0, 0, 1, 0, 0]))

    # A Type 3 font whose glyph shows text with its own font resources.
    helv = ind(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica, Name=Name.F9))
    glyph = ind(stream(b"1000 0 d0 BT /G 10 Tf (x) Tj ET"))
    type3 = ind(Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=[0, 0, 1000, 1000],
                           FontMatrix=[0.001, 0, 0, 0.001, 0, 0], CharProcs=Dictionary(a=glyph),
                           Encoding=Dictionary(Type=Name.Encoding, Differences=[97, Name.a]),
                           FirstChar=97, LastChar=97, Widths=[1000],
                           Resources=Dictionary(Font=Dictionary(G=helv))))
    cmap = ind(stream(b"%!PS-Adobe-3.0 Resource-CMap\n", Type=Name.CMap, CMapName=Name("/Custom-H"),
                      CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                               Supplement=0)))
    cidset = ind(stream(b"\xff"))
    desc = ind(Dictionary(Type=Name.FontDescriptor, FontName=Name("/Fake-CID"), Flags=4,
                          FontBBox=[0, 0, 1000, 1000], ItalicAngle=0, Ascent=800, Descent=-200, CapHeight=700,
                          StemV=80, CIDSet=cidset, Style=Dictionary(Panose=pikepdf.String(b"\x00" * 12)),
                          Lang=Name.ja))
    cid = ind(Dictionary(Type=Name.Font, Subtype=Name.CIDFontType0, BaseFont=Name("/Fake-CID"),
                         CIDSystemInfo=Dictionary(Registry=pikepdf.String("Adobe"), Ordering=pikepdf.String("Identity"),
                                                  Supplement=0),
                         FontDescriptor=desc, W=[1, [500, 600.5], 10, 20, 300.5], W2=[1, [-1000, 500, 880]]))
    type0 = ind(Dictionary(Type=Name.Font, Subtype=Name.Type0, BaseFont=Name("/Fake-CID"), Encoding=cmap,
                           DescendantFonts=[cid]))
    resources = Dictionary(ColorSpace=spaces, Shading=Dictionary(Sh1=axial, Sh2=radial),
                           Pattern=Dictionary(P1=tiling, P2=shpat),
                           Font=Dictionary(T3=type3, C0=type0))
    content = b"q /Sh1 sh Q q /Sh2 sh Q /CSSep cs 1 scn 0 0 10 10 re f /Pattern cs /P1 scn 0 0 50 50 re f " \
              b"BT /T3 12 Tf 10 10 Td (a) Tj /C0 12 Tf <0001> Tj ET"
    page = pikepdf.Page(Dictionary(Type=Name.Page, MediaBox=[0, 0, 200, 200], Resources=resources,
                                   Contents=ind(stream(content))))
    pdf.pages.append(page)
    pdf.save(os.path.join(OUT, "crafted.pdf"), object_stream_mode=pikepdf.ObjectStreamMode.disable)
    done("crafted.pdf")


for maker in (fonts_reportlab, fonts_fitz, lambda: ghostscript("fonts_gs.pdf", FONTS_PS, "/prepress"),
              lambda: ghostscript("shadings_gs.pdf", SHADINGS_PS), images_icc, crafted):
    try:
        maker()
    except ImportError:
        pass
