#!/usr/bin/python3
"""Writes the documents the content and colour checks of the PDF/A validator are tested on:
one page each, an output intent chosen per case, and content or resources that keep or
break one rule. The test's table gives the compliance and the codes each must yield;
qpdf --check accepts every file.

    /usr/bin/python3 pdfcontentvalidator_fixtures.py <folder>

Profiles: sRGB, gray and CMYK from /usr/share/color/icc (icc-profiles-free, ghostscript);
a version 4 and an input-class profile are the sRGB profile with its header changed.
"""
import os
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream, String

ICC = "/usr/share/color/icc"


def profile(name):
    path = {"rgb": ICC + "/sRGB.icc", "cmyk": ICC + "/ghostscript/default_cmyk.icc",
            "gray": ICC + "/ghostscript/default_gray.icc", "lab": ICC + "/ITULab.icc"}[name]
    with open(path, "rb") as f:
        return f.read()


def patched(data, offset, value):
    return data[:offset] + value + data[offset + len(value):]


class Doc:
    def __init__(self, intent="rgb", version="1.7"):
        self.pdf = Pdf.new()
        self.version = version
        self.resources = Dictionary()
        self.page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 200, 200]), Resources=self.resources)
        self.intents = Array()
        if intent:
            self.add_intent(profile(intent), {"rgb": 3, "cmyk": 4, "gray": 1, "lab": 3}[intent])

    def icc(self, data, n, **extra):
        s = Stream(self.pdf, data)
        s.N = n
        for k, v in extra.items():
            s[Name("/" + k)] = v
        return self.pdf.make_indirect(s)

    def add_intent(self, data, n, identifier="sRGB", subtype=Name.GTS_PDFA1, stream=None, **extra):
        intent = Dictionary(Type=Name.OutputIntent, S=subtype, OutputConditionIdentifier=String(identifier),
                            DestOutputProfile=stream if stream is not None else self.icc(data, n))
        for k, v in extra.items():
            intent[Name("/" + k)] = v
        self.intents.append(intent)
        return intent

    def content(self, data):
        self.page.Contents = self.pdf.make_indirect(Stream(self.pdf, data))

    def resource(self, category, name, value):
        if Name("/" + category) not in self.resources:
            self.resources[Name("/" + category)] = Dictionary()
        self.resources[Name("/" + category)][Name("/" + name)] = value

    def save(self, folder, name):
        self.pdf.pages.append(pikepdf.Page(self.page))
        if len(self.intents):
            self.pdf.Root.OutputIntents = self.intents
        self.pdf.save(os.path.join(folder, name), object_stream_mode=pikepdf.ObjectStreamMode.disable,
                      static_id=True, force_version=self.version)


def tint(pdf, n_in, n_out, c1):
    return pdf.make_indirect(Dictionary(FunctionType=2, Domain=Array([0, 1]), C0=Array([0] * n_out),
                                        C1=Array(c1), N=1))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    paint = b"1 0 0 rg 0 0 10 10 re f 0 1 0 rg 0 0 5 5 re f 0 0 1 RG 0 0 m 9 9 l S 0.5 g 1 1 2 2 re f\n"

    d = Doc("cmyk")
    d.content(paint)
    d.save(folder, "rgb_on_cmyk.pdf")

    d = Doc("cmyk")
    d.content(paint)
    d.resource("ColorSpace", "DefaultRGB", Array([Name.ICCBased, d.icc(profile("rgb"), 3)]))
    d.save(folder, "rgb_default.pdf")

    # The page inherits its resources (with DefaultRGB) from the page-tree node.
    d = Doc("cmyk")
    d.content(paint)
    d.resource("ColorSpace", "DefaultRGB", Array([Name.ICCBased, d.icc(profile("rgb"), 3)]))
    d.save(folder, "rgb_default_inherited.pdf")
    # Moved up through the objects, not the page list (which would push it down again).
    with Pdf.open(os.path.join(folder, "rgb_default_inherited.pdf"), allow_overwriting_input=True) as pdf:
        kid = pdf.Root.Pages.Kids[0]
        pdf.Root.Pages.Resources = kid.Resources
        del kid.Resources
        pdf.save(os.path.join(folder, "rgb_default_inherited.pdf"),
                 object_stream_mode=pikepdf.ObjectStreamMode.disable, static_id=True)

    d = Doc(None)
    d.content(b"1 0 0 rg 0 0 1 1 re f 0 0 0 1 k 0 0 1 1 re f 0.5 g 0 0 1 1 re f 0.2 G 0 0 m 1 1 l S\n")
    d.save(folder, "no_intent.pdf")

    d = Doc("rgb")
    d.content(b"/Lab0 cs 50 0 0 sc 0 0 1 1 re f /Cal0 CS 1 1 1 SC 0 0 m 1 1 l S\n")
    d.resource("ColorSpace", "Lab0", Array([Name.Lab, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]))]))
    d.resource("ColorSpace", "Cal0", Array([Name.CalRGB, Dictionary(WhitePoint=Array([0.9505, 1, 1.089]))]))
    d.save(folder, "cie_spaces.pdf")

    for depth in (28, 29, 30):
        d = Doc("rgb")
        d.content(b"q " * depth + b"0 0 1 1 re f " + b"Q " * depth + b"\n")
        d.save(folder, "q%d.pdf" % depth)

    d = Doc("rgb")
    d.content(b"q 0 0 1 1 re f\n")
    d.save(folder, "open_q.pdf")
    d = Doc("rgb")
    d.content(b"BT /F0 1 Tf ET BT\n")
    d.resource("Font", "F0", d.pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1,
                                                              BaseFont=Name.Helvetica)))
    d.save(folder, "open_bt.pdf")

    d = Doc("rgb")
    form = d.pdf.make_indirect(Stream(d.pdf, b"0 0 1 1 re f /Fm0 Do\n"))
    form.Type = Name.XObject
    form.Subtype = Name.Form
    form.BBox = Array([0, 0, 10, 10])
    form.Resources = Dictionary(XObject=Dictionary(Fm0=form))
    d.resource("XObject", "Fm0", form)
    d.content(b"/Fm0 Do /Nope Do\n")
    d.save(folder, "self_form.pdf")

    # A form without resources of its own using the page's graphics state.
    d = Doc("rgb")
    form = d.pdf.make_indirect(Stream(d.pdf, b"/GS0 gs 0 0 1 1 re f\n"))
    form.Type = Name.XObject
    form.Subtype = Name.Form
    form.BBox = Array([0, 0, 10, 10])
    d.resource("XObject", "Fm0", form)
    d.resource("ExtGState", "GS0", Dictionary(Type=Name.ExtGState, LW=2))
    d.content(b"/GS0 gs /Fm0 Do\n")
    d.save(folder, "form_borrows.pdf")

    d = Doc("rgb")
    d.content(b"/Foo ri /Perceptual ri 0 0 1 1 re f\n")
    d.save(folder, "intent.pdf")

    d = Doc("rgb")
    d.content(b"q 10 0 0 10 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G /I true ID \x00\x10\x20\x30 EI Q\n")
    d.save(folder, "inline_interpolate.pdf")
    for name, extra in (("inline_20_nol.pdf", b""), ("inline_20_l.pdf", b"/L 3 ")):
        d = Doc("rgb", version="2.0")
        d.content(b"q BI /W 2 /H 2 /BPC 8 /CS /G " + extra + b"ID \x00\x10\x20\x30 EI Q\n")
        d.save(folder, name)

    # ICC profiles.
    d = Doc("rgb")
    d.resource("ColorSpace", "CS0", Array([Name.ICCBased, d.icc(patched(profile("rgb"), 8, b"\x04\x20"), 3)]))
    d.content(b"/CS0 cs 1 0 0 sc 0 0 1 1 re f\n")
    d.save(folder, "icc_v4.pdf")

    d = Doc("rgb")
    d.resource("ColorSpace", "CS0", Array([Name.ICCBased, d.icc(profile("cmyk"), 3)]))
    d.content(b"/CS0 cs 1 0 0 sc 0 0 1 1 re f\n")
    d.save(folder, "icc_n.pdf")

    d = Doc(None)
    d.add_intent(patched(profile("rgb"), 12, b"scnr"), 3)
    d.resource("ColorSpace", "CS0", Array([Name.ICCBased, d.icc(patched(profile("rgb"), 12, b"scnr"), 3)]))
    d.content(b"/CS0 cs 1 0 0 sc 0 0 1 1 re f\n")
    d.save(folder, "icc_scnr.pdf")

    d = Doc(None)
    d.add_intent(profile("lab"), 3)
    d.content(b"1 0 0 rg 0 0 1 1 re f\n")
    d.save(folder, "intent_lab.pdf")

    d = Doc("rgb")
    d.add_intent(profile("rgb"), 3)
    d.content(b"1 0 0 rg 0 0 1 1 re f\n")
    d.save(folder, "intent_two.pdf")

    # Output intents that are wrong in themselves: no profile, a header claiming more bytes
    # than the stream holds or fewer than a header, an unknown class; and one with a byte
    # of padding after the profile, which is sound.
    d = Doc(None)
    d.intents.append(Dictionary(Type=Name.OutputIntent, S=Name.GTS_PDFA1, OutputConditionIdentifier=String("sRGB")))
    d.content(b"1 0 0 rg 0 0 1 1 re f\n")
    d.save(folder, "intent_noprofile.pdf")

    rgb = profile("rgb")
    for name, data in (("intent_header_long.pdf", patched(rgb, 0, (len(rgb) + 64).to_bytes(4, "big"))),
                       ("intent_header_short.pdf", patched(rgb, 0, (100).to_bytes(4, "big"))),
                       ("intent_class_xxxx.pdf", patched(rgb, 12, b"xxxx")),
                       ("intent_padded.pdf", rgb + b"\0")):
        d = Doc(None)
        d.add_intent(data, 3)
        d.content(b"1 0 0 rg 0 0 1 1 re f\n")
        d.save(folder, name)

    d = Doc(None)
    shared = d.icc(profile("rgb"), 3)
    d.add_intent(None, 3, stream=shared)
    d.add_intent(None, 3, stream=shared)
    d.content(b"1 0 0 rg 0 0 1 1 re f\n")
    d.save(folder, "intent_shared.pdf")

    d = Doc(None)
    d.add_intent(profile("rgb"), 3, identifier="Custom")
    d.content(b"1 0 0 rg 0 0 1 1 re f\n")
    d.save(folder, "intent_custom.pdf")

    d = Doc("rgb")
    array = d.pdf.make_indirect(Array([Name.ICCBased]))
    array.append(d.icc(profile("rgb"), 3, Alternate=array))
    d.resource("ColorSpace", "CS0", array)
    d.content(b"/CS0 cs 1 0 0 sc 0 0 1 1 re f\n")
    d.save(folder, "icc_alternate_self.pdf")

    # Two ICC profiles whose Alternates name each other's arrays.
    d = Doc("rgb")
    first = d.pdf.make_indirect(Array([Name.ICCBased]))
    second = d.pdf.make_indirect(Array([Name.ICCBased]))
    first.append(d.icc(profile("rgb"), 3, Alternate=second))
    second.append(d.icc(profile("rgb"), 3, Alternate=first))
    d.resource("ColorSpace", "CS0", first)
    d.content(b"/CS0 cs 1 0 0 sc 0 0 1 1 re f\n")
    d.save(folder, "icc_alternate_cycle.pdf")

    # Separation and DeviceN.
    d = Doc("cmyk")
    d.resource("ColorSpace", "S0", Array([Name.Separation, Name("/Spot"), Name.DeviceCMYK,
                                          tint(d.pdf, 1, 4, [0, 0, 1, 0])]))
    d.resource("ColorSpace", "S1", Array([Name.Separation, Name("/Spot"), Name.DeviceCMYK,
                                          tint(d.pdf, 1, 4, [1, 0, 0, 0])]))
    d.content(b"/S0 cs 1 sc 0 0 1 1 re f /S1 cs 1 sc 0 0 1 1 re f\n")
    d.save(folder, "separation_clash.pdf")

    for count in (9, 33, 40):
        d = Doc("cmyk")
        names = Array([Name("/Spot%d" % i) for i in range(count)])
        fn = d.pdf.make_indirect(Dictionary(FunctionType=4, Domain=Array([0, 1] * count),
                                            Range=Array([0, 1] * 4)))
        fn = d.pdf.make_indirect(Stream(d.pdf, b"{" + b"pop " * count + b"0 0 0 0}"))
        fn.FunctionType = 4
        fn.Domain = Array([0, 1] * count)
        fn.Range = Array([0, 1] * 4)
        colorants = Dictionary()
        for i in range(count):
            colorants[Name("/Spot%d" % i)] = Array([Name.Separation, Name("/Spot%d" % i), Name.DeviceCMYK,
                                                     tint(d.pdf, 1, 4, [0, 0, 0, 1])])
        d.resource("ColorSpace", "N0", Array([Name.DeviceN, names, Name.DeviceCMYK, fn,
                                              Dictionary(Colorants=colorants)]))
        d.content(b"/N0 cs " + b"1 " * count + b"sc 0 0 1 1 re f\n")
        d.save(folder, "devicen%d.pdf" % count)

    d = Doc("rgb")
    d.resource("ColorSpace", "I0", Array([Name.Indexed, Name.DeviceRGB, 255, String(b"\x00" * 765)]))
    d.content(b"/I0 cs 3 sc 0 0 1 1 re f\n")
    d.save(folder, "indexed_short.pdf")

    # Overprint mode 1 with an ICC-based CMYK space.
    d = Doc("cmyk")
    d.resource("ColorSpace", "C0", Array([Name.ICCBased, d.icc(profile("cmyk"), 4)]))
    d.resource("ExtGState", "OP", Dictionary(Type=Name.ExtGState, OPM=1, op=True, OP=True))
    d.content(b"/OP gs /C0 cs 0 0 0 1 sc 0 0 1 1 re f\n")
    d.save(folder, "overprint.pdf")

    # An image whose colour space is an abbreviation.
    d = Doc("rgb")
    image = d.pdf.make_indirect(Stream(d.pdf, b"\x00" * 12))
    image.Type = Name.XObject
    image.Subtype = Name.Image
    image.Width = 2
    image.Height = 2
    image.BitsPerComponent = 8
    image.ColorSpace = Name("/RGB")
    d.resource("XObject", "Im0", image)
    d.content(b"q 10 0 0 10 0 0 cm /Im0 Do Q\n")
    d.save(folder, "image_abbreviation.pdf")

    # A pattern space over DeviceRGB with a CMYK intent.
    d = Doc("cmyk")
    pattern = d.pdf.make_indirect(Stream(d.pdf, b"0 0 1 1 re f\n"))
    pattern.PatternType = 1
    pattern.PaintType = 2
    pattern.TilingType = 1
    pattern.BBox = Array([0, 0, 1, 1])
    pattern.XStep = 1
    pattern.YStep = 1
    pattern.Resources = Dictionary()
    d.resource("Pattern", "P0", pattern)
    d.resource("ColorSpace", "PC", Array([Name.Pattern, Name.DeviceRGB]))
    d.content(b"/PC cs 1 0 0 /P0 scn 0 0 1 1 re f\n")
    d.save(folder, "pattern_rgb.pdf")

    # Contents split over two streams.
    d = Doc("rgb")
    d.page.Contents = Array([d.pdf.make_indirect(Stream(d.pdf, b"0 0 1 1 re")),
                             d.pdf.make_indirect(Stream(d.pdf, b"f q Q"))])
    d.save(folder, "contents_array.pdf")

    # Composite fonts: Identity-H (two-byte codes) and a CMap of one- and two-byte codes.
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Mixed def /CMapType 1 def\n"
            b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
            b"2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
            b"2 begincidrange <00> <7F> 1 <8000> <FFFF> 200 endcidrange\n"
            b"endcmap CMapName currentdict /CMap defineresource pop end end\n")
    for name, encoding, text in (("composite_identity.pdf", Name("/Identity-H"), b"<004100>"),
                                 ("composite_mixed.pdf", None, b"<4180>")):
        d = Doc("rgb")
        if encoding is None:
            encoding = d.pdf.make_indirect(Stream(d.pdf, cmap))
            encoding.Type = Name.CMap
            encoding.CMapName = Name("/Mixed")
            encoding.CIDSystemInfo = Dictionary(Registry=String("Adobe"), Ordering=String("Identity"), Supplement=0)
        descendant = Dictionary(Type=Name.Font, Subtype=Name.CIDFontType2, BaseFont=Name("/CIDFont"),
                                CIDSystemInfo=Dictionary(Registry=String("Adobe"), Ordering=String("Identity"),
                                                         Supplement=0),
                                FontDescriptor=Dictionary(Type=Name.FontDescriptor, FontName=Name("/CIDFont"),
                                                          Flags=4, FontBBox=Array([0, 0, 1, 1]), ItalicAngle=0,
                                                          Ascent=1, Descent=0, CapHeight=1, StemV=1))
        d.resource("Font", "F1", d.pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type0,
                                                                  BaseFont=Name("/CIDFont"), Encoding=encoding,
                                                                  DescendantFonts=Array([descendant]))))
        d.content(b"BT /F1 12 Tf " + text + b" Tj ET\n")
        d.save(folder, name)

    # Type 3 fonts: an uncoloured (d1) and a coloured (d0) glyph, and glyphs parsed once
    # (no resources taken) or at every use (a resource from the showing content).
    deep = b"q " * 29 + b"Q " * 29
    for name, proc, own in (("type3_d1.pdf", b"0 0 0 0 1 1 d1 1 0 0 rg 0 0 1 1 re f", False),
                            ("type3_d0.pdf", b"1 0 d0 1 0 0 rg 0 0 1 1 re f", False),
                            ("type3_once.pdf", b"1 0 d0 " + deep, False),
                            ("type3_every.pdf", b"1 0 d0 /GS0 gs " + deep, False),
                            ("type3_own.pdf", b"1 0 d0 /GS0 gs " + deep, True),
                            ("type3_device.pdf", b"1 0 d0 /DeviceGray cs 0 sc " + deep, False)):
        d = Doc("cmyk")
        glyph = d.pdf.make_indirect(Stream(d.pdf, proc))
        font = Dictionary(Type=Name.Font, Subtype=Name.Type3, FontBBox=Array([0, 0, 1, 1]),
                          FontMatrix=Array([1, 0, 0, 1, 0, 0]), FirstChar=65, LastChar=65, Widths=Array([1]),
                          Encoding=Dictionary(Type=Name.Encoding, Differences=Array([65, Name("/a")])),
                          CharProcs=Dictionary(a=glyph))
        if own:
            font.Resources = Dictionary(ExtGState=Dictionary(GS0=Dictionary(Type=Name.ExtGState, LW=1)))
        d.resource("Font", "T3", d.pdf.make_indirect(font))
        d.resource("ExtGState", "GS0", Dictionary(Type=Name.ExtGState, LW=1))
        d.content(b"BT /T3 1 Tf (AA) Tj ET\n")
        d.save(folder, name)

    # A simple font without program: WinAnsi gives code 1 no glyph name.
    for name, mode in (("simple_unnamed.pdf", 0), ("simple_unnamed_tr3.pdf", 3)):
        d = Doc("rgb")
        d.resource("Font", "F0", d.pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1,
                                                                  BaseFont=Name.Helvetica,
                                                                  Encoding=Name.WinAnsiEncoding)))
        d.content(b"BT /F0 12 Tf %d Tr (A\x01B) Tj ET\n" % mode)
        d.save(folder, name)

    # Images covering 60 % x 60 % (a scan) and 60 % x 40 % of the page.
    for name, height in (("scan_60x60.pdf", 120), ("scan_60x40.pdf", 80)):
        d = Doc("rgb")
        image = d.pdf.make_indirect(Stream(d.pdf, b"\x00" * 12))
        image.Type = Name.XObject
        image.Subtype = Name.Image
        image.Width = 2
        image.Height = 2
        image.BitsPerComponent = 8
        image.ColorSpace = Name.DeviceRGB
        d.resource("XObject", "Im0", image)
        d.content(b"q 120 0 0 %d 40 40 cm /Im0 Do Q\n" % height)
        d.save(folder, name)

    # Ghostscript's PDF/A input: text, vector graphics and an image on one page, and the
    # output-intent definitions for RGB and CMYK output.
    with open(os.path.join(folder, "gs_page.ps"), "wb") as f:
        f.write(b"%!PS\n<< /PageSize [300 200] >> setpagedevice\n"
                b"/Helvetica findfont 14 scalefont setfont 20 150 moveto (Validated text page) show\n"
                b"0.2 0.4 0.8 setrgbcolor 20 20 moveto 120 80 lineto 200 30 lineto closepath fill\n"
                b"0 0 0 1 setcmykcolor 2 setlinewidth 10 10 moveto 290 190 lineto stroke\n"
                b"gsave 220 60 translate 60 60 scale 4 4 8 [4 0 0 4 0 0]\n"
                b"<ff0000ff00ff00ff0000ffffff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00>\n"
                b"false 3 colorimage grestore showpage\n")
    for kind, path, n, ident in (("rgb", ICC + "/sRGB.icc", 3, "sRGB"),
                                 ("cmyk", ICC + "/ghostscript/default_cmyk.icc", 4, "CMYK")):
        with open(os.path.join(folder, "pdfa_def_%s.ps" % kind), "w") as f:
            f.write("%%!\n/ICCProfile (%s) def\n"
                    "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                    "[{icc_PDFA} << /N %d >> /PUT pdfmark\n"
                    "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                    "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                    "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}"
                    " /OutputConditionIdentifier (%s) >> /PUT pdfmark\n"
                    "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n" % (path, n, ident))


if __name__ == "__main__":
    main(sys.argv[1])
